#include "server/core/play_progress.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarvel {

namespace {

std::string two_digits(long long value) {
    std::string text = std::to_string(value);
    if (text.size() >= 2) return text;
    // Not insert(0, ...): GCC's -Wrestrict misreads it.
    std::string padded = "0";
    padded += text;
    return padded;
}

}  // namespace

int slider_position(std::int64_t position, std::int64_t length) {
    if (length <= 0 || position <= 0) return 0;
    const double value =
        static_cast<double>(position) / (static_cast<double>(length) / kSliderScale);
    return static_cast<int>(std::clamp(std::trunc(value), 0.0, double(kSliderScale)));
}

std::string progress_text(std::int64_t position, std::int64_t length) {
    if (length <= 0) return {};
    const double value = static_cast<double>(std::max<std::int64_t>(position, 0)) /
                         (static_cast<double>(length) / kProgressScale);
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) return "0";
    return std::string(buffer, end);
}

std::string format_mm_ss(double seconds) {
    const long long whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::trunc(seconds)) : 0;
    return two_digits(whole / 60) + ":" + two_digits(whole % 60);
}

}  // namespace quarvel
