#pragma once
// The request queue: the songs listeners asked for, in playing order, as the rows of the
// list 已点歌曲列表 (row 0 plays next). Rows are added from 点播歌曲 messages, moved, deleted
// and cleared by the operator, and every change goes out to every listener.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {

struct LinkServiceEnv;

inline constexpr std::string_view kRequestListName = "已点歌曲列表";
inline constexpr std::string_view kRequestCountLabel = "标签EX1";
inline constexpr std::string_view kEmptyQueueHint = "标签EX_内容9";
inline constexpr int kRequestRowHeight = 40;
inline constexpr std::string_view kOnlineSongSource = "在线歌曲";

// Columns of a request row (SongRequest).
enum RequestColumn {
    kRequestNumberColumn = 0,  // 序号
    kRequestSongColumn = 1,    // 歌曲信息: element 0 the name, element 1 the artists
    kRequestByColumn = 2,      // 点歌人
    kRequestIdColumn = 3,      // 歌曲链接: the song id playback reads
    kRequestPictureIdColumn = 4,
    kRequestLyricsIdColumn = 5,
    kRequestSourceColumn = 6,  // 来源
    kRequestPinColumn = 7,     // 置顶 button
    kRequestDeleteColumn = 8,  // 删除 button
};

// The texts of one request row.
struct SongRequest {
    std::string song_name;
    std::string artists;
    std::string requester;
    std::string song_id;
};

class RequestQueue {
  public:
    // `broadcast` sends the whole queue to every listener.
    RequestQueue(LinkServiceEnv& env, std::function<void()> broadcast);

    ui::SuperList list() const;
    int row_count() const { return list().row_count(); }
    SongRequest request_at(int row) const;
    // Name and requester of every row, first row first, as 已点歌曲 carries them.
    std::vector<RequestListRow> request_list_rows() const;

    // Fetches the song's details and appends a row. When the details cannot be had, no row
    // is added and one line is logged: a row must never stand for a song nobody asked for.
    bool add_song_request(std::string_view row_number, std::string_view requester,
                          std::string_view song_id);
    // Column 0 reads 1..n from the top.
    void renumber_request_list();
    // 标签EX1: "点歌列表：" + row count + "首".
    void update_count_label();

    // The row buttons: click moves to the top / deletes; pointer in and out shows the tip.
    void pin_request_row(int code, int row);
    void delete_request_row(int code, int row);
    // What the list's 置顶 and 删除 button elements call with their events.
    void forward_pin_event(const ui::UiEvent& event) { pin_request_row(event.code, event.row); }
    void forward_delete_event(const ui::UiEvent& event) {
        delete_request_row(event.code, event.row);
    }

    void on_request_list_right_click(int row, int hit);
    void play_selected_request(int row, int hit);

    // The request menu's three commands, on the list's selected row.
    void delete_selected_request();
    void clear_requests();
    void pin_selected_request();

  private:
    void fill_row(int row, std::string_view number, const SongRequest& request);
    // Deletes the row and puts its texts back on top; false when there is no such row.
    bool move_to_top(int row);
    // Moves the row to the top, selects it and sends the queue out; nothing without the row.
    void pin_row(int row);
    // Deletes the row and sends the queue out; nothing without the row.
    void remove_row(int row);

    LinkServiceEnv& env_;
    std::function<void()> broadcast_;
};

}  // namespace quarvel
