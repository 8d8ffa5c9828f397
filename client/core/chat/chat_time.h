#pragma once
// The time of day as the chat uses it: minutes since local midnight, the time text of a time
// line ("9:05"), and the rule that puts a time line into the chat when two minutes have passed
// since the last one any client announced. The local time comes from a source tests replace.

#include <functional>
#include <string>

namespace quarvel {

struct LocalTime {
    int hour = 0;
    int minute = 0;
};

using LocalTimeSource = std::function<LocalTime()>;

// The machine's local time.
LocalTimeSource system_local_time();

// hour x 60 + minute.
int minute_of_day(LocalTime time);

// The hour without a leading zero, a colon and the minute in two digits: "9:05", "10:30".
std::string chat_time_text(LocalTime time);

// True when at least two minutes of the day have passed since `last_chat_minute`. After
// midnight the current minute is smaller and no time line is due until the last minute is set
// again.
bool time_line_due(int current_minute, int last_chat_minute);

}  // namespace quarvel
