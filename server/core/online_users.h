#pragma once
// The online-user list (用户列表): one row per joined connection, in the order of joining,
// keyed by the connection's handle in decimal.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "toolkit/link/link_options.h"

namespace quarvel {

inline constexpr std::string_view kUserListName = "用户列表";
inline constexpr int kUserRowHeight = 30;
inline constexpr ui::Colour kUserCellColour = 0xff3b3b3b;

// Columns of a user row.
enum UserColumn {
    kUserNameColumn = 0,
    kUserAddressColumn,
    kUserHandleColumn,
    kUserTimeColumn,
    kUserStatusColumn
};

inline constexpr std::string_view kStatusRequestsAllowed = "正常点歌";
inline constexpr std::string_view kStatusRequestsForbidden = "禁止点歌";

// "year-month-day hour:minute:second", each number without leading zeros (2022-4-8 9:5:3).
std::string format_login_time(const std::tm& when);
// The same for the current local time.
std::string format_login_time();

std::string handle_text(LinkHandle handle);

// Appends a row unless one with that handle text exists. `status` is the new-user status.
void add_online_user(ui::SuperList users, std::string_view handle, std::string_view nickname,
                     std::string_view address, std::string_view status);
// Deletes the first row with that handle text; nothing when there is none.
void remove_online_user(ui::SuperList users, std::string_view handle);
// The first row with that handle text, or -1.
int find_online_user(const ui::SuperList& users, std::string_view handle);
// The handle of a row; -1 when the row or its handle cannot be read.
LinkHandle online_user_handle(const ui::SuperList& users, int row);
// The nicknames, first row first.
std::vector<std::string> online_user_names(const ui::SuperList& users);

}  // namespace quarvel
