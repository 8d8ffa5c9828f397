/*
 * Formats a time point as its decimal whole seconds followed by three zero-padded millisecond
 * digits, right-padded with '0' to at least 13 characters.
 */
#include "toolkit/music/millisecond_timestamp.h"

namespace quarvel {

std::string make_millisecond_timestamp(std::chrono::system_clock::time_point when) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const long long seconds = ms >= 0 ? ms / 1000 : 0;
    const long long millis = ms >= 0 ? ms % 1000 : 0;
    std::string millis_text = std::to_string(millis);
    // millis is at most 999, so its text has one to three characters and 3 minus its size never
    // underflows; 1700000000123 ms gives "1700000000" and "123".
    millis_text.insert(0, 3 - millis_text.size(), '0');
    std::string text = std::to_string(seconds) + millis_text;
    if (text.size() < 13) text.append(13 - text.size(), '0');
    return text;
}

std::string make_millisecond_timestamp() {
    return make_millisecond_timestamp(std::chrono::system_clock::now());
}

}  // namespace quarvel
