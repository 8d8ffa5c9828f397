#pragma once
// The chat list of the main window: how each kind of chat row is laid out in the list box,
// the ids its elements have in the chat's row template, and how the window measures chat texts.

#include <string_view>
#include <vector>

#include "client/core/chat/bubble_measure.h"
#include "client/core/chat/chat_room.h"
#include "platform/ui/controls.h"

namespace quarvel {

// Element ids of the chat's row template, as the chat menus and element handlers know them.
namespace chat_element {
inline constexpr int kPointerOther = 501;
inline constexpr int kPointerOwn = 502;
inline constexpr int kAvatar = 503;
inline constexpr int kName = 504;  // on a card: its title
inline constexpr int kText = 505;
inline constexpr int kCardBackground = 506;
inline constexpr int kCover = 507;
inline constexpr int kSongName = 508;
inline constexpr int kArtists = 509;
inline constexpr int kRequester = 510;
inline constexpr int kSystemText = 511;
}  // namespace chat_element

// The elements of a row of that kind, in the order they are drawn, and for each its id (the
// row's own element, such as a bubble's background, has the row's counter value).
struct ChatRowLayout {
    std::vector<ui::ListElement> elements;
    std::vector<int> ids;
    // The index of the element with that id; -1 when the row has none.
    int index_of(int id) const;
};
ChatRowLayout chat_row_layout(const ChatRow& row);

// The text an element of a row shows ("" for pictures and other elements).
std::string chat_element_text(const ChatRow& row, int id);

// Chat texts measured in the window's fonts.
class WindowTextMeasurer : public TextMeasurer {
  public:
    TextSize measure(std::string_view text, int pixel_size) const override;
    int line_height() const override;
    int line_step() const override;
};

}  // namespace quarvel
