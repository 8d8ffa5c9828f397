#include "client/core/link/server_room.h"

#include <utility>

#include "client/core/text_values.h"

namespace quarvel {

void ServerRoom::set_online_users(std::vector<std::string> names) {
    online_users_ = std::move(names);
    view_.changed(ClientChange::OnlineUsers);
}

void ServerRoom::set_request_queue(std::vector<RequestListRow> rows) {
    request_queue_ = std::move(rows);
    view_.changed(ClientChange::RequestQueue);
}

void ServerRoom::set_group(const std::string& name, const std::string& count) {
    // The fields come from the server at any length; only what a window can show is kept, so no
    // view lays out megabytes.
    group_label_ = cut_shown_line(name) + "（" + cut_shown_line(count) + "）";
    view_.changed(ClientChange::GroupName);
}

void ServerRoom::set_skip_button_shown(bool shown) {
    skip_button_shown_ = shown;
    view_.changed(ClientChange::SkipButton);
}

void ServerRoom::set_requests_forbidden(bool forbidden) {
    requests_forbidden_ = forbidden;
    view_.changed(ClientChange::RequestPages);
}

void ServerRoom::set_server_account(std::string state, std::string vip_type) {
    server_account_state_ = std::move(state);
    server_vip_type_ = std::move(vip_type);
}

void ServerRoom::set_request_interval(int seconds) {
    request_interval_ = seconds;
}

}  // namespace quarvel
