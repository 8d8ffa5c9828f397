#pragma once
// Modal message boxes. A box without a title gets the title "信息：".

#include <string_view>

namespace quarvel::ui {

class FormWindow;

// Buttons offered and answers returned, numbered as the programs expect them.
inline constexpr int kBoxOk = 0;
inline constexpr int kBoxOkCancel = 1;
inline constexpr int kBoxYesNo = 4;

inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Icons a box can carry, numbered like the buttons.
inline constexpr int kIconNone = 0;
inline constexpr int kIconError = 16;
inline constexpr int kIconQuestion = 32;
inline constexpr int kIconWarning = 48;
inline constexpr int kIconInformation = 64;

// Shows the box and waits for the answer (events keep being processed). An icon value
// other than those above shows no icon.
int message_box(std::string_view text, std::string_view title = {}, int buttons = kBoxOk,
                FormWindow* owner = nullptr, int icon = kIconNone);

}  // namespace quarvel::ui
