/*
 * Reads the local hour and minute and applies the chat's two-minute rule for time lines, using
 * minutes since midnight.
 */
#include "client/core/chat/chat_time.h"

#include <ctime>

namespace quarvel {

LocalTimeSource system_local_time() {
    return [] {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        // localtime_r is the thread-safe POSIX form of localtime.
        localtime_r(&now, &local);
        return LocalTime{local.tm_hour, local.tm_min};
    };
}

// 9:05 gives 545.
int minute_of_day(LocalTime time) {
    return time.hour * 60 + time.minute;
}

std::string chat_time_text(LocalTime time) {
    std::string text = std::to_string(time.hour) + ":";
    if (time.minute < 10) text += "0";
    return text + std::to_string(time.minute);
}

// With 545 now and 543 last, the difference is 2 and a time line is due; at 544 it is not.
bool time_line_due(int current_minute, int last_chat_minute) {
    // Whole minutes: the difference is due from 2 on.
    return current_minute - last_chat_minute >= 2;
}

}  // namespace quarvel
