#pragma once
// The online users: one row per joined connection, in the order of joining, keyed by the
// connection's handle. The user list on screen is a view of these rows.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/link/link_options.h"

namespace quarvel {

inline constexpr std::string_view kStatusRequestsAllowed = "正常点歌";
inline constexpr std::string_view kStatusRequestsForbidden = "禁止点歌";

// One row: the nickname the client sent in 用户加入 (replaced by 姓名变更), the IPv4 text it
// reported, its handle, the time of joining and whether it may request songs.
struct OnlineUser {
    LinkHandle handle = -1;
    std::string nickname;
    std::string address;
    std::string login_time;
    std::string status = std::string(kStatusRequestsAllowed);
    bool operator==(const OnlineUser&) const = default;
};

// "year-month-day hour:minute:second", each number without leading zeros (2022-4-8 9:5:3).
std::string format_login_time(const std::tm& when);
// The same for the current local time.
std::string format_login_time();

class OnlineUsers {
  public:
    const std::vector<OnlineUser>& rows() const { return rows_; }
    int count() const { return static_cast<int>(rows_.size()); }
    bool valid_row(int row) const { return row >= 0 && row < count(); }
    const OnlineUser& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }

    // The row of that handle, or -1.
    int find(LinkHandle handle) const;
    // Appends the row unless one with its handle exists; false then.
    bool add(OnlineUser user);
    // Removes the row of that handle; false when there is none.
    bool remove(LinkHandle handle);
    void set_nickname(int row, std::string nickname);
    void set_status(int row, std::string_view status);
    // The nicknames, first row first, as the online-user list every listener gets carries them:
    // a line break or other control character inside a name is a blank there, so no list breaks
    // one name into two. The rows keep each name as it came.
    std::vector<std::string> names() const;

  private:
    std::vector<OnlineUser> rows_;
};

}  // namespace quarvel
