#include "client/core/link/server_room.h"

#include <utility>

#include "client/core/link/shown_rows.h"
#include "client/core/side_drawer.h"
#include "client/core/text_values.h"

namespace quarvel {

namespace {

// The drawer's two lists as the row edits see them.
struct UserRows {
    ClientView& view;
    void added(int row, const std::string& name) { view.user_added(row, name); }
    void removed(int row) { view.user_removed(row); }
    void changed(int row, const std::string& name) { view.user_changed(row, name); }
    void cleared() { view.users_cleared(); }
};

struct QueueRows {
    ClientView& view;
    void added(int row, const RequestListRow& request) { view.queue_row_added(row, request); }
    void removed(int row) { view.queue_row_removed(row); }
    void changed(int row, const RequestListRow& request) { view.queue_row_changed(row, request); }
    void cleared() { view.queue_cleared(); }
};

}  // namespace

void ServerRoom::set_online_users(std::vector<std::string> names) {
    // The server sends the whole list on every join and leave: the view hears of the rows
    // that changed only.
    UserRows rows{view_};
    show_row_edits(online_users_, names, kMaxDrawerRows, rows);
    online_users_ = std::move(names);
}

void ServerRoom::set_request_queue(std::vector<RequestListRow> rows) {
    QueueRows queue{view_};
    show_row_edits(request_queue_, rows, kMaxDrawerRows, queue);
    request_queue_ = std::move(rows);
}

void ServerRoom::set_group(const std::string& name, const std::string& count) {
    // The fields come from the server at any length; only what a window can show is kept, so no
    // view lays out megabytes.
    group_label_ = cut_shown_line(name) + "（" + cut_shown_line(count) + "）";
    view_.group_label_changed(group_label_);
}

void ServerRoom::set_skip_button_shown(bool shown) {
    skip_button_shown_ = shown;
    view_.skip_button_changed(shown);
}

void ServerRoom::set_requests_forbidden(bool forbidden) {
    requests_forbidden_ = forbidden;
    view_.requests_forbidden_changed(forbidden);
}

void ServerRoom::set_server_account(std::string state, std::string vip_type) {
    server_account_state_ = std::move(state);
    server_vip_type_ = std::move(vip_type);
}

void ServerRoom::set_request_interval(int seconds) {
    request_interval_ = seconds;
}

}  // namespace quarvel
