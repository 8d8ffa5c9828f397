// The main window as the view of the server link: the connect button and the settings panel,
// the lists and labels the server drives, notices and boxes, and the controls that drive the
// link; and the hooks through which the link and the chat join the window.
#include "client/forms/client_link_view.h"

#include <utility>

#include "client/core/chat/chat_pictures.h"
#include "client/core/side_drawer.h"
#include "client/core/text_values.h"
#include "client/forms/client_chat_pictures.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/message_box.h"
#include "platform/ui/text_metrics.h"

namespace quarvel {

namespace n = main_names;

namespace {

constexpr ui::Colour kUserColour = 0xffcacaca;
constexpr ui::Colour kQueueNumber = 0xff9b9b9b;
constexpr ui::Colour kQueueSong = 0xffcacaca;
constexpr ui::Colour kQueueRequester = 0xff878787;
constexpr int kUserRowHeight = 30;
constexpr int kQueueRowHeight = 46;
constexpr int kGroupFontSize = 20;

}  // namespace

// ---- The parts and the hooks ----------------------------------------------------------------

ClientLinkParts::Cores::Cores(ClientGlobals& globals, ClientMainWindow& window,
                              const TextMeasurer& measurer, LocalTimeSource local_time)
    : chat(globals, link, window, measurer, std::move(local_time)),
      room(window, globals.request_gate),
      labels(window),
      comments(chat, labels, window),
      link(*globals.link_client, window, chat, room, labels, comments) {}

ClientLinkParts::ClientLinkParts(ClientGlobals& globals, LocalTimeSource local_time)
    : globals_(globals), local_time_(std::move(local_time)) {}

ClientLinkParts::~ClientLinkParts() {
    input_.reset();
    cores_.reset();
}

void ClientLinkParts::attach(ClientMainWindow& window) {
    if (cores_) return;
    client_pictures::register_chat_pictures();
    cores_ = std::make_unique<Cores>(globals_, window, measurer_, local_time_);
    window.attach_client_link(*this);
    const auto& settings = window.options().settings_file;
    input_ = std::make_unique<ClientChatInput>(window, cores_->chat,
                                               settings.empty()
                                                   ? std::filesystem::path(kEmoticonFile)
                                                   : settings.parent_path() / kEmoticonFile);
    input_->bind();
    if (window.hooks().link_attached) window.hooks().link_attached(window, *this);
}

std::shared_ptr<ClientLinkParts> add_client_link_hooks(ClientHooks& hooks, ClientGlobals& globals,
                                                       LocalTimeSource local_time) {
    auto parts = std::make_shared<ClientLinkParts>(globals, std::move(local_time));
    hooks.setup_chat_list = [parts](ClientMainWindow& w) { parts->attach(w); };
    const auto connect = [parts](ClientMainWindow& w, int port, const std::string& address) {
        ClientLink* link = parts->link();
        if (!link) return false;
        link->set_nickname(w.form().edit(n::kNickname).text());
        return link->connect_to_server(port, address);
    };
    hooks.connect_to_server = [connect](ClientMainWindow& w, int port, const std::string& address,
                                        bool /*at_start*/) { return connect(w, port, address); };
    hooks.toggle_server_connection = [parts](ClientMainWindow& w) {
        ClientLink* link = parts->link();
        if (!link) return;
        link->set_nickname(w.form().edit(n::kNickname).text());
        link->toggle_server_connection(text_to_int(w.form().edit(n::kServerPort).text()),
                                       w.form().edit(n::kServerAddress).text());
    };
    hooks.add_admin_bubble = [parts](ClientMainWindow&, const Bytes& avatar,
                                     const std::string& name, const std::string& text) {
        if (parts->link()) parts->chat().room().add_text_bubble(kOtherSide, avatar, name, text);
    };
    hooks.chat_element_text = [parts](ClientMainWindow&, int row, int, int element) {
        if (!parts->link()) return std::string();
        const auto& rows = parts->chat().room().rows();
        if (row < 0 || row >= static_cast<int>(rows.size())) return std::string();
        return chat_element_text(rows[static_cast<std::size_t>(row)], element);
    };
    hooks.delete_chat_row = [parts](ClientMainWindow&, int row) {
        if (parts->link()) parts->chat().room().remove_row(row);
    };
    hooks.clear_chat = [parts](ClientMainWindow&) {
        if (parts->link()) parts->chat().room().clear();
    };
    return parts;
}

// ---- The window as the link's view ----------------------------------------------------------

void ClientMainWindow::attach_client_link(ClientLinkParts& parts) {
    link_parts_ = &parts;
    link_ = parts.link();
    link_->set_nickname(form_->edit(n::kNickname).text());
    form_->list_box(n::kChatList).set_plain_rows(true);
    form_->list_box(n::kChatList).set_picture_budget(kChatPictureMemory);
    bind_link_controls();
    show_connection();
}

void ClientMainWindow::bind_link_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    ClientLink& link = *link_;
    const ui::Binding table[] = {
        {n::kNickname, EventKind::Changed,
         [this, &link](const UiEvent&) {
             link.send_name_change(form_->edit(n::kNickname).text());
         }},
        {n::kSkip, EventKind::Click, [&link](const UiEvent&) { link.request_skip_song(); }},
        {n::kCommentClock, EventKind::Tick,
         [this](const UiEvent&) { link_parts_->comments().show_due_comments(); }},
        {n::kChatList, EventKind::Element, [this](const UiEvent& e) { on_chat_element_event(e); }},
    };
    form_->bind(table);
}

void ClientMainWindow::changed(ClientChange what) {
    if (!link_) return;
    switch (what) {
        case ClientChange::Connection: {
            show_connection();
            // The panel hides once connected and shows again when the connection ends or
            // fails; while connecting it stays as it was.
            const ConnectionState state = link_->connection();
            if (state != ConnectionState::Connecting)
                form_->control(n::kSettingsPanel)
                    .set_visible(state == ConnectionState::NotConnected);
            break;
        }
        case ClientChange::OnlineUsers:
            show_online_users();
            break;
        case ClientChange::RequestQueue:
            show_request_queue();
            break;
        case ClientChange::GroupName:
            show_group_name();
            break;
        case ClientChange::SkipButton:
            form_->control(n::kSkip).set_visible(link_parts_->room().skip_button_shown());
            break;
        case ClientChange::RequestPages:
            show_request_pages();
            break;
        case ClientChange::LyricLine:
            form_->label(n::kLyricLine).set_text(link_parts_->labels().lyric_line());
            if (hooks_.lyrics.set_text)
                hooks_.lyrics.set_text(*this, link_parts_->labels().lyric_line());
            break;
        case ClientChange::SongTime:
            form_->label(n::kSongTime).set_text(link_parts_->labels().song_time());
            break;
        case ClientChange::Progress:
            form_->progress_bar(n::kProgress).set_position(link_parts_->labels().progress());
            break;
        case ClientChange::CommentClock:
            form_->clock(n::kCommentClock)
                .set_period(link_parts_->comments().comment_clock_period());
            break;
    }
}

void ClientMainWindow::show_connection() {
    const ConnectionState state = link_->connection();
    ui::SuperButton button = form_->button(n::kConnect);
    button.set_selection(state == ConnectionState::NotConnected ? 0 : 1);
    button.set_caption(state == ConnectionState::Connected ? "断开连接" : "连接服务端");
    form_->control(n::kSoundSwitch).set_visible(link_->sound_switch_shown());
}

void ClientMainWindow::show_online_users() {
    ui::SuperList users = form_->list(n::kUserList);
    users.lock_update(true);
    users.delete_row(-1);
    int shown = 0;
    for (const std::string& name : link_parts_->room().online_users()) {
        if (++shown > kMaxDrawerRows) break;
        const int row = users.insert_row(-1, kUserRowHeight);
        users.set_cell_text(row, 0, name);
        users.set_cell_colour(row, 0, kUserColour);
    }
    users.lock_update(false);
}

void ClientMainWindow::show_request_queue() {
    ui::SuperList queue = form_->list(n::kQueueList);
    queue.lock_update(true);
    queue.delete_row(-1);
    int number = 0;
    for (const RequestListRow& request : link_parts_->room().request_queue()) {
        if (number == kMaxDrawerRows) break;
        const int row = queue.insert_row(-1, kQueueRowHeight);
        // Numbered from 1 at the top: the first request queued.
        queue.set_cell_text(row, 0, std::to_string(++number));
        queue.set_cell_colour(row, 0, kQueueNumber);
        queue.set_cell_text(row, 1, request.song_name, 0);
        queue.set_cell_colour(row, 1, kQueueSong, 0);
        queue.set_cell_text(row, 1, request.requester, 1);
        queue.set_cell_colour(row, 1, kQueueRequester, 1);
    }
    queue.lock_update(false);
}

void ClientMainWindow::show_group_name() {
    ui::Label label = form_->label(n::kGroupName);
    const std::string& text = link_parts_->room().group_label();
    label.set_text(text);
    const ui::Rect place = label.geometry();
    label.resize(ui::measure_text(text, kGroupFontSize).width + 10, place.height);
}

void ClientMainWindow::show_request_pages() {
    const bool allowed = !link_parts_->room().requests_forbidden();
    select_page(n::kChatPage);
    form_->button(n::kNavSearch).set_enabled(allowed);
    form_->button(n::kNavPlaylists).set_enabled(allowed);
}

void ClientMainWindow::show_notice(bool success, std::string_view text) {
    show_toast(success, text);
}

void ClientMainWindow::show_error_box(std::string_view text, std::string_view title) {
    ui::message_box(text, title, ui::kBoxOk, form_.get(), ui::kIconError);
}

void ClientMainWindow::end_process() {
    // The listener is ended by the server: nothing is asked and pz.ini is not written.
    ended_by_server_ = true;
    form_->close();
}

}  // namespace quarvel
