#include "server/forms/server_link_view.h"

#include "base/text/display_text.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "server/forms/server_main_names.h"

namespace quarvel {

namespace n = server_names;

namespace {

constexpr ui::Colour kNumberColour = 0xff9b9b9b;
constexpr ui::Colour kDarkText = 0xff3b3b3b;
constexpr ui::Colour kGreyText = 0xff9b9b9b;
constexpr ui::Colour kUserCellColour = 0xff3b3b3b;
constexpr ui::Colour kAddressRunningColour = 0x80464748;
constexpr ui::Colour kAddressStoppedColour = 0xfe000000;

// Enabled exactly while the service runs.
constexpr std::string_view kRunningControls[] = {
    n::kAddTaskButton,  n::kGroupNameEdit, n::kClientSkipSwitch,
    n::kAnnounceSwitch, n::kRandomSwitch,  n::kVoiceButton,
    n::kSettingsButton, n::kSkipButton,    n::kPauseButton,
};

// A row button shows its tip while the pointer is over it. True when the event was the
// pointer entering or leaving, which the button has then handled.
bool follow_hover(int code, std::string_view tip) {
    if (code == ui::kElementEnter) {
        ServerMainWindow::show_hover_tip(tip);
        return true;
    }
    if (code == ui::kElementLeave) {
        ui::close_tip();
        return true;
    }
    return false;
}

}  // namespace

ServerLinkView::ServerLinkView(ServerMainWindow& window, LinkService& service)
    : window_(window),
      service_(service),
      users_(window.form().list(n::kUserList)),
      requests_(window.form().list(n::kRequestList)),
      group_name_(window.form().edit(n::kGroupNameEdit)),
      interval_(window.form().edit(n::kIntervalEdit)) {
    // The texts read from sys.ini at start-up are the service's from now on.
    service_.set_group_name(group_name_.text());
    service_.set_request_interval(interval_.text());
    bind_controls();
    const auto menu_command = [this](const ui::UiEvent& event) { handle_menu_command(event); };
    window_.request_menu().set_command_routine(menu_command);
    window_.user_menu().set_command_routine(menu_command);
    show_users();
    show_requests();
    show_running(service_.running());
}

void ServerLinkView::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    LinkService& s = service_;
    const ui::Binding table[] = {
        {n::kStartButton, EventKind::Click, [&s](const UiEvent&) { s.toggle_server(); }},
        {n::kRequestList, EventKind::Element,
         [this](const UiEvent& e) { on_request_row_button(e); }},
        {n::kRequestList, EventKind::RightClick,
         [this](const UiEvent& e) { on_request_list_right_click(e.row, e.argument); }},
        {n::kRequestList, EventKind::DoubleClick,
         [&s](const UiEvent& e) {
             if (e.argument == ui::kHitRow) s.play_selected_request(e.row);
         }},
        {n::kUserList, EventKind::RightClick,
         [this](const UiEvent& e) { on_user_list_right_click(e.row, e.argument); }},
        {n::kClientSkipSwitch, EventKind::Changed,
         [&s](const UiEvent& e) { s.on_client_skip_switch(e.argument); }},
        {n::kGroupNameEdit, EventKind::Changed,
         [this, &s](const UiEvent&) {
             s.set_group_name(group_name_.text());
             s.broadcast_group_name();
         }},
        {n::kIntervalEdit, EventKind::Changed,
         [this, &s](const UiEvent&) { s.set_request_interval(interval_.text()); }},
        {n::kSaveIntervalButton, EventKind::Click,
         [this, &s](const UiEvent&) {
             s.set_request_interval(interval_.text());
             s.apply_request_interval();
             // Closes the settings panel and its shade.
             window_.toggle_panel(n::kSettingsPanel);
         }},
    };
    window_.form().bind(table);
}

// ---- What changed ------------------------------------------------------------------------

// The whole lists, once, when the view is made; from then on each change rewrites only the
// rows it touched.
void ServerLinkView::show_users() {
    const std::vector<OnlineUser>& rows = service_.users().rows();
    users_.lock_update(true);
    users_.delete_row(-1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        users_.insert_row(-1, n::kUserRowHeight);
        write_user_row(static_cast<int>(i), rows[i]);
    }
    users_.lock_update(false);
}

void ServerLinkView::show_requests() {
    const RequestQueue& queue = service_.requests();
    requests_.lock_update(true);
    requests_.delete_row(-1);
    for (int row = 0; row < queue.count(); ++row) {
        requests_.insert_row(-1, n::kRequestRowHeight);
        write_request_row(row, queue.at(row));
    }
    requests_.lock_update(false);
    show_request_count();
    show_empty_queue_hint(service_.empty_queue_hint());
}

void ServerLinkView::write_user_row(int row, const OnlineUser& u) {
    // The nickname and the address are the listener's own words.
    const std::string cells[] = {display_safe(u.nickname), display_safe(u.address),
                                 std::to_string(u.handle), u.login_time, u.status};
    for (int column = 0; column < 5; ++column) {
        users_.set_cell_text(row, column, cells[column]);
        users_.set_cell_colour(row, column, kUserCellColour);
    }
}

void ServerLinkView::user_joined(int row, const OnlineUser& user) {
    write_user_row(users_.insert_row(row, n::kUserRowHeight), user);
}

void ServerLinkView::user_left(int row) {
    // The selection stays with its user; it goes with the row that leaves.
    users_.delete_row(row);
}

void ServerLinkView::user_changed(int row, const OnlineUser& user) {
    write_user_row(row, user);
}

void ServerLinkView::write_request_row(int row, const SongRequest& r) {
    ui::SuperList& list = requests_;
    list.set_cell_text(row, n::kRequestNumberColumn, std::to_string(row + 1));
    list.set_cell_colour(row, n::kRequestNumberColumn, kNumberColour);
    // The requester is a listener's word, the song's texts the music service's.
    list.set_cell_text(row, n::kRequestSongColumn, display_safe(r.song_name), 0);
    list.set_cell_colour(row, n::kRequestSongColumn, kDarkText, 0);
    list.set_cell_text(row, n::kRequestSongColumn, display_safe(r.artists), 1);
    list.set_cell_colour(row, n::kRequestSongColumn, kGreyText, 1);
    list.set_cell_text(row, n::kRequestByColumn, display_safe(r.requester));
    list.set_cell_colour(row, n::kRequestByColumn, kDarkText);
    for (int column : {n::kRequestIdColumn, n::kRequestPictureIdColumn, n::kRequestLyricsIdColumn})
        list.set_cell_text(row, column, r.song_id);
    list.set_cell_text(row, n::kRequestSourceColumn, kOnlineSongSource);
    // The 置顶 and 删除 buttons come from the columns' templates.
}

void ServerLinkView::show_request_count() {
    window_.form()
        .label(n::kRequestCountLabel)
        .set_text("点歌列表：" + std::to_string(service_.requests().count()) + "首");
}

void ServerLinkView::request_added(int row, const SongRequest& request) {
    write_request_row(requests_.insert_row(row, n::kRequestRowHeight), request);
    show_request_count();
}

void ServerLinkView::request_removed(int row) {
    // The rows below move up one: only their numbers change.
    requests_.lock_update(true);
    requests_.delete_row(row);
    for (int below = row; below < requests_.row_count(); ++below)
        requests_.set_cell_text(below, n::kRequestNumberColumn, std::to_string(below + 1));
    requests_.lock_update(false);
    show_request_count();
}

void ServerLinkView::request_moved_to_top(int row) {
    // The rows above it move down one; the rows below keep their places.
    const RequestQueue& queue = service_.requests();
    requests_.lock_update(true);
    for (int moved = 0; moved <= row && queue.valid_row(moved); ++moved)
        write_request_row(moved, queue.at(moved));
    requests_.lock_update(false);
}

void ServerLinkView::requests_cleared() {
    requests_.delete_row(-1);
    show_request_count();
}

void ServerLinkView::show_empty_queue_hint(bool shown) {
    window_.form().label(n::kEmptyQueueHint).set_visible(shown);
}

void ServerLinkView::show_online_count(int count) {
    window_.form()
        .label(n::kOnlineCountLabel)
        .set_text("当前在线用户人数为：" + std::to_string(count) + "人");
}

void ServerLinkView::show_running(bool running) {
    ui::FormWindow& form = window_.form();
    ui::SuperButton button = form.button(n::kStartButton);
    button.set_selection(running ? 1 : 0);
    button.set_caption(running ? "停止" : "启动");
    ui::Edit address = form.edit(n::kAddressEdit);
    address.set_enabled(!running);
    address.set_text_colour(running ? kAddressRunningColour : kAddressStoppedColour);
    for (std::string_view name : kRunningControls) form.control(name).set_enabled(running);
}

void ServerLinkView::sound_card_failure() {
    ui::message_box("你的电脑声卡故障导致无法播放声音，可能是声卡驱动问题，重启电脑试试！",
                    "声卡故障提示信息", ui::kBoxOk, &window_.form(), ui::kIconWarning);
}

// ---- Lists and menus ---------------------------------------------------------------------

void ServerLinkView::on_request_row_button(const ui::UiEvent& e) {
    if (e.column == n::kRequestPinColumn) {
        if (follow_hover(e.code, "置顶") || e.code != ui::kElementClick) return;
        if (e.row == 0 || !service_.requests().valid_row(e.row)) return;
        service_.pin_request_row(e.row);
        requests_.ensure_visible(0);
        requests_.set_selected_row(0);
    } else if (e.column == n::kRequestDeleteColumn) {
        if (follow_hover(e.code, "删除") || e.code != ui::kElementClick) return;
        service_.delete_request_row(e.row);
    }
}

void ServerLinkView::on_user_list_right_click(int row, int hit) {
    if (hit != ui::kHitRow) return;
    users_.set_selected_row(row);
    window_.user_menu().popup(ui::cursor_position(), &window_.form());
}

void ServerLinkView::on_request_list_right_click(int row, int hit) {
    if (hit != ui::kHitRow) return;
    requests_.set_selected_row(row);
    window_.request_menu().popup(ui::cursor_position(), &window_.form());
}

void ServerLinkView::handle_menu_command(const ui::UiEvent& event) {
    if (event.code != ui::kMenuCommandCode) return;
    const int item = event.item;
    const ServerMenuItems& m = window_.menu_items();
    const int user_row = users_.selected_row();
    const int request_row = requests_.selected_row();
    if (item == m.delete_selected) {
        service_.delete_request_row(request_row);
    } else if (item == m.clear_all) {
        service_.clear_requests();
    } else if (item == m.pin_song) {
        if (!service_.requests().valid_row(request_row)) return;
        service_.pin_selected_request(request_row);
        requests_.ensure_visible(0);
        requests_.set_selected_row(0);
    } else if (item == m.kick_user) {
        service_.kick_user(user_row);
    } else if (item == m.forbid_requests) {
        service_.forbid_requests(user_row);
    } else if (item == m.allow_requests) {
        service_.allow_requests(user_row);
    }
}

}  // namespace quarvel
