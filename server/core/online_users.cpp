#include "server/core/online_users.h"

#include <charconv>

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

std::string handle_text(LinkHandle handle) {
    return std::to_string(handle);
}

int find_online_user(const ui::SuperList& users, std::string_view handle) {
    const int rows = users.row_count();
    for (int row = 0; row < rows; ++row) {
        if (users.cell_text(row, kUserHandleColumn) == handle) return row;
    }
    return -1;
}

void add_online_user(ui::SuperList users, std::string_view handle, std::string_view nickname,
                     std::string_view address, std::string_view status) {
    if (find_online_user(users, handle) >= 0) return;
    const int row = users.insert_row(-1, kUserRowHeight);
    if (row < 0) return;
    const std::string when = format_login_time();
    const std::string_view cells[] = {nickname, address, handle, when, status};
    for (int column = 0; column < 5; ++column) {
        users.set_cell_text(row, column, cells[column]);
        users.set_cell_colour(row, column, kUserCellColour);
    }
}

void remove_online_user(ui::SuperList users, std::string_view handle) {
    const int row = find_online_user(users, handle);
    if (row >= 0) users.delete_row(row);
}

LinkHandle online_user_handle(const ui::SuperList& users, int row) {
    if (row < 0 || row >= users.row_count()) return -1;
    const std::string text = users.cell_text(row, kUserHandleColumn);
    LinkHandle handle = -1;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), handle);
    if (ec != std::errc() || end != text.data() + text.size()) return -1;
    return handle;
}

std::vector<std::string> online_user_names(const ui::SuperList& users) {
    std::vector<std::string> names;
    const int rows = users.row_count();
    names.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) names.push_back(users.cell_text(row, kUserNameColumn));
    return names;
}

}  // namespace quarvel
