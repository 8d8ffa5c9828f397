#include "server/core/request_queue.h"

#include <utility>

#include "platform/ui/form_window.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/popup_menu.h"
#include "server/core/link_service_env.h"
#include "server/core/server_globals.h"

namespace quarvel {

namespace {

constexpr ui::Colour kNumberColour = 0xff9b9b9b;
constexpr ui::Colour kDarkText = 0xff3b3b3b;
constexpr ui::Colour kGreyText = 0xff9b9b9b;

// A row button shows its tip while the pointer is over it. True when the event was the
// pointer entering or leaving, which the button has then handled.
bool follow_hover(int code, std::string_view tip) {
    if (code == ui::kElementEnter) {
        ui::popup_tip(tip, 3000, 0xff000000, 255);
        return true;
    }
    if (code == ui::kElementLeave) {
        ui::close_tip();
        return true;
    }
    return false;
}

// Longest song id quoted back in the log: the id comes from a listener.
constexpr std::size_t kLoggedIdMax = 64;

}  // namespace

RequestQueue::RequestQueue(LinkServiceEnv& env, std::function<void()> broadcast)
    : env_(env), broadcast_(std::move(broadcast)) {}

ui::SuperList RequestQueue::list() const {
    return env_.form.list(kRequestListName);
}

SongRequest RequestQueue::request_at(int row) const {
    const ui::SuperList l = list();
    return SongRequest{l.cell_text(row, kRequestSongColumn, 0),
                       l.cell_text(row, kRequestSongColumn, 1), l.cell_text(row, kRequestByColumn),
                       l.cell_text(row, kRequestIdColumn)};
}

std::vector<RequestListRow> RequestQueue::request_list_rows() const {
    const ui::SuperList l = list();
    std::vector<RequestListRow> rows;
    const int n = l.row_count();
    rows.reserve(static_cast<std::size_t>(n));
    for (int row = 0; row < n; ++row) {
        rows.push_back(
            {l.cell_text(row, kRequestSongColumn, 0), l.cell_text(row, kRequestByColumn)});
    }
    return rows;
}

void RequestQueue::fill_row(int row, std::string_view number, const SongRequest& request) {
    ui::SuperList l = list();
    l.set_cell_text(row, kRequestNumberColumn, number);
    l.set_cell_colour(row, kRequestNumberColumn, kNumberColour);
    l.set_cell_text(row, kRequestSongColumn, request.song_name, 0);
    l.set_cell_colour(row, kRequestSongColumn, kDarkText, 0);
    l.set_cell_text(row, kRequestSongColumn, request.artists, 1);
    l.set_cell_colour(row, kRequestSongColumn, kGreyText, 1);
    l.set_cell_text(row, kRequestByColumn, request.requester);
    l.set_cell_colour(row, kRequestByColumn, kDarkText);
    for (int column : {kRequestIdColumn, kRequestPictureIdColumn, kRequestLyricsIdColumn}) {
        l.set_cell_text(row, column, request.song_id);
    }
    l.set_cell_text(row, kRequestSourceColumn, kOnlineSongSource);
    // The 置顶 and 删除 buttons come from the columns' templates.
}

bool RequestQueue::add_song_request(std::string_view row_number, std::string_view requester,
                                    std::string_view song_id) {
    // Synchronous on purpose: the dispatcher handles one event at a time, and the request must
    // be queued before the next message from anyone is looked at.
    // The program's one record and document: every parse runs on the window thread, so none
    // can interleave with another.
    SongDetail& detail = env_.globals.song_detail;
    const bool fetched = fetch_song_detail(detail, env_.globals.json_document,
                                           env_.globals.music_host.base_url(), song_id);
    // An answer without a song leaves every field empty: no row for it either.
    if (!fetched || detail.id.empty()) {
        std::string id(song_id.substr(0, kLoggedIdMax));
        if (env_.log) env_.log("【系统】获取歌曲信息失败，未加入点歌列表：" + id);
        return false;
    }
    env_.form.label(kEmptyQueueHint).set_visible(false);
    ui::SuperList l = list();
    const int row = l.insert_row(-1, kRequestRowHeight);
    if (row < 0) return false;
    fill_row(row, row_number,
             SongRequest{detail.name, detail.artists, std::string(requester), detail.id});
    update_count_label();
    broadcast_();
    renumber_request_list();
    return true;
}

void RequestQueue::renumber_request_list() {
    ui::SuperList l = list();
    const int n = l.row_count();
    for (int i = 1; i <= n; ++i) {
        l.set_cell_text(i - 1, kRequestNumberColumn, std::to_string(i));
        l.set_cell_colour(i - 1, kRequestNumberColumn, kNumberColour);
    }
}

void RequestQueue::update_count_label() {
    env_.form.label(kRequestCountLabel).set_text("点歌列表：" + std::to_string(row_count()) + "首");
}

bool RequestQueue::move_to_top(int row) {
    ui::SuperList l = list();
    if (row < 0 || row >= l.row_count()) return false;
    // The texts travel as they are; nothing is converted on the way.
    const SongRequest request = request_at(row);
    l.delete_row(row);
    const int top = l.insert_row(0, kRequestRowHeight);
    if (top < 0) return false;
    fill_row(top, "1", request);
    return true;
}

void RequestQueue::pin_row(int row) {
    if (!move_to_top(row)) return;
    update_count_label();
    renumber_request_list();
    broadcast_();
    ui::SuperList l = list();
    l.ensure_visible(0);
    l.set_selected_row(0);
}

void RequestQueue::remove_row(int row) {
    ui::SuperList l = list();
    if (row < 0 || row >= l.row_count()) return;
    l.delete_row(row);
    renumber_request_list();
    update_count_label();
    broadcast_();
}

void RequestQueue::pin_request_row(int code, int row) {
    if (follow_hover(code, "置顶")) return;
    if (code != ui::kElementClick || row == 0) return;
    pin_row(row);
}

void RequestQueue::delete_request_row(int code, int row) {
    if (follow_hover(code, "删除")) return;
    if (code != ui::kElementClick) return;
    remove_row(row);
}

void RequestQueue::on_request_list_right_click(int row, int hit) {
    if (hit != ui::kHitRow) return;
    list().set_selected_row(row);
    if (env_.request_menu) env_.request_menu->popup(ui::cursor_position(), &env_.form);
}

void RequestQueue::play_selected_request(int row, int hit) {
    if (hit != ui::kHitRow || row < 0 || row >= row_count()) return;
    if (env_.hooks.play_request) env_.hooks.play_request(row);
}

void RequestQueue::delete_selected_request() {
    remove_row(list().selected_row());
}

void RequestQueue::clear_requests() {
    list().delete_row(-1);
    update_count_label();
    broadcast_();
}

void RequestQueue::pin_selected_request() {
    const int row = list().selected_row();
    // Row 0 too: it is put back on top and the queue goes out again.
    pin_row(row);
}

}  // namespace quarvel
