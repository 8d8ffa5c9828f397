#pragma once
// The numbers the progress clock shows and sends: the slider's position (0 to 1000), the
// progress value of the listeners' bars (0 to 578) and times as MM:SS.

#include <cstdint>
#include <string>

namespace quarvel {

inline constexpr int kSliderScale = 1000;
inline constexpr int kProgressScale = 578;

// position / (length / scale), truncated toward zero and kept within 0..scale; 0 when the
// length is unknown (0 or negative), which never divides.
int slider_position(std::int64_t position, std::int64_t length);
// position / (length / 578) as the decimal text of a real number ("123.45", "289"); empty
// when the length is unknown.
std::string progress_text(std::int64_t position, std::int64_t length);
// Whole seconds as MM:SS: minutes and seconds each at least two digits (100 minutes and more
// keep all their digits); negative seconds count as 0.
std::string format_mm_ss(double seconds);

}  // namespace quarvel
