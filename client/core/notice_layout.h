#pragma once
// Where the main window's notices go: each starts at the top and slides down to its place
// below the notices already showing, 60 pixels apart; after a pause it slides back up and goes.

namespace quarvel {

inline constexpr int kNoticeTop = 10;
inline constexpr int kNoticeWidth = 248;
inline constexpr int kNoticeHeight = 50;
inline constexpr int kNoticeFirstPlace = 120;
inline constexpr int kNoticeSpacing = 60;
inline constexpr int kNoticeShowMs = 1500;   // shown this long after it appeared
inline constexpr int kNoticePauseMs = 1500;  // rests this long at its place before going
inline constexpr int kNoticeSlideInSteps = 10;
inline constexpr int kNoticeSlideOutSteps = 8;
inline constexpr int kNoticeSlideIntervalMs = 25;

// Where a new notice comes to rest, with `showing` notices already on their way in or resting.
inline int notice_place(int showing) {
    return kNoticeFirstPlace + kNoticeSpacing * showing;
}

// The left edge of a notice in a window that wide.
inline int notice_left(int window_width) {
    return window_width / 2 - 115;
}

}  // namespace quarvel
