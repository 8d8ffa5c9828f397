#pragma once
// The room as the server describes it to this client: who is online, the request queue, the
// group's name and size, whether the skip button shows, whether this listener may request, the
// server's music account and the least interval between two requests. The dispatcher writes it
// as the server's messages come; the link view shows it and the request gate asks it.

#include <string>
#include <string_view>
#include <vector>

#include "client/core/link/client_view.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {

// The server account's vipType that makes it a member account, and the ordinary one.
inline constexpr std::string_view kMemberVipType = "11";
inline constexpr std::string_view kOrdinaryVipType = "0";

class ServerRoom {
  public:
    explicit ServerRoom(ClientView& view) : view_(view) {}
    ServerRoom(const ServerRoom&) = delete;
    ServerRoom& operator=(const ServerRoom&) = delete;

    const std::vector<std::string>& online_users() const { return online_users_; }
    const std::vector<RequestListRow>& request_queue() const { return request_queue_; }
    const std::string& group_label() const { return group_label_; }
    bool skip_button_shown() const { return skip_button_shown_; }
    bool requests_forbidden() const { return requests_forbidden_; }
    // 登录状态's first field: "已登录" or what the server says otherwise; "" until it spoke.
    const std::string& server_account_state() const { return server_account_state_; }
    // 登录状态's second field, the account's vipType: it decides the request gate's checks.
    const std::string& server_vip_type() const { return server_vip_type_; }
    // 时间间隔: the least seconds between two requests of this listener.
    int request_interval() const { return request_interval_; }

    void set_online_users(std::vector<std::string> names);
    void set_request_queue(std::vector<RequestListRow> rows);
    // The label: name + "（" + count + "）", each cut to kMaxShownLineChars characters.
    void set_group(const std::string& name, const std::string& count);
    void set_skip_button_shown(bool shown);
    void set_requests_forbidden(bool forbidden);
    void set_server_account(std::string state, std::string vip_type);
    void set_request_interval(int seconds);

  private:
    ClientView& view_;
    std::vector<std::string> online_users_;
    std::vector<RequestListRow> request_queue_;
    std::string group_label_;
    bool skip_button_shown_ = true;
    bool requests_forbidden_ = false;
    std::string server_account_state_;
    std::string server_vip_type_{kOrdinaryVipType};
    int request_interval_ = 0;
};

}  // namespace quarvel
