#include "server/core/online_users.h"

#include <algorithm>

#include "base/text/display_text.h"

namespace quarvel {

std::string format_login_time(const std::tm& when) {
    return std::to_string(when.tm_year + 1900) + "-" + std::to_string(when.tm_mon + 1) + "-" +
           std::to_string(when.tm_mday) + " " + std::to_string(when.tm_hour) + ":" +
           std::to_string(when.tm_min) + ":" + std::to_string(when.tm_sec);
}

std::string format_login_time() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return format_login_time(local);
}

int OnlineUsers::find(LinkHandle handle) const {
    const auto it = std::find_if(rows_.begin(), rows_.end(),
                                 [handle](const OnlineUser& u) { return u.handle == handle; });
    return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

bool OnlineUsers::add(OnlineUser user) {
    if (find(user.handle) >= 0) return false;
    rows_.push_back(std::move(user));
    return true;
}

bool OnlineUsers::remove(LinkHandle handle) {
    const int row = find(handle);
    if (row < 0) return false;
    rows_.erase(rows_.begin() + row);
    return true;
}

void OnlineUsers::set_nickname(int row, std::string nickname) {
    if (valid_row(row)) rows_[static_cast<std::size_t>(row)].nickname = std::move(nickname);
}

void OnlineUsers::set_status(int row, std::string_view status) {
    if (valid_row(row)) rows_[static_cast<std::size_t>(row)].status = std::string(status);
}

std::vector<std::string> OnlineUsers::names() const {
    std::vector<std::string> names;
    names.reserve(rows_.size());
    for (const OnlineUser& u : rows_) names.push_back(display_safe_blanks(u.nickname));
    return names;
}

}  // namespace quarvel
