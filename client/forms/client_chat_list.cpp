// How each kind of chat row is laid out in the chat list, and how the window measures chat
// texts.
#include "client/forms/client_chat_list.h"

#include <algorithm>

#include "client/forms/client_chat_pictures.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/text_metrics.h"

namespace quarvel {

namespace id = chat_element;
namespace pic = client_pictures;
using Element = ui::ListElement;

namespace {

constexpr ui::Colour kNameColour = 0xff878787;
constexpr ui::Colour kTextOther = 0xffd2d3d3;
constexpr ui::Colour kTextOwn = 0xffffffff;
constexpr ui::Colour kSystemColour = 0xff6d6e6f;
constexpr ui::Colour kSystemFill = 0xff323334;
constexpr ui::Colour kCardTitle = 0xff85b9e6;
constexpr ui::Colour kCardSong = 0xffd2d3d3;
constexpr ui::Colour kCardGrey = 0xff6d6e6f;
constexpr ui::Colour kPlaceholder = 0xff5a5b5f;
// A system row's text line spans this whole width, starting at x 0.
constexpr int kChatWidth = 690;

// A one-line text element. Callers set multi_line, top and reacts themselves where a row needs
// them.
Element text(ui::Rect rect, int font_size, ui::Colour colour) {
    return Element{
        .type = Element::Type::Text, .rect = rect, .colour = colour, .font_size = font_size};
}

// A picture element coloured kPlaceholder, with an optional placeholder picture name; reacts is
// off unless asked for.
Element picture(ui::Rect rect, std::string_view placeholder = {}, bool reacts = false) {
    return Element{.type = Element::Type::Picture,
                   .rect = rect,
                   .colour = kPlaceholder,
                   .picture = std::string(placeholder),
                   .reacts = reacts};
}

// Keeps the two vectors in step: the id at index i belongs to the element at index i, which
// index_of and the chat controls rely on.
void add(ChatRowLayout& layout, int element_id, Element element) {
    layout.elements.push_back(std::move(element));
    layout.ids.push_back(element_id);
}

// The avatar and the name above a bubble, as every bubble has them.
void add_sender(ChatRowLayout& layout) {
    add(layout, id::kAvatar, picture({30, 14, 34, 34}, pic::kAvatar, true));
    add(layout, id::kName, text({74, 10, 300, 14}, kNameFontSize, kNameColour));
}

}  // namespace

// A linear search over one row's few ids; the first match is returned.
int ChatRowLayout::index_of(int element_id) const {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == element_id) return static_cast<int>(i);
    }
    return -1;
}

ChatRowLayout chat_row_layout(const ChatRow& row) {
    ChatRowLayout layout;
    // The row's own rectangle, used by the bubble, the picture and the system band alike, with the
    // row's inner height.
    const ui::Rect own{row.left, row.top, row.width, row.height_inner};
    switch (row.kind) {
        case ChatRowKind::kText: {
            // Only kOwnSide gets the own fill, pointer and white text; any other side gets the
            // other user's look.
            const bool mine = row.side == kOwnSide;
            add(layout, row.element_id,
                Element{.type = Element::Type::Shape,
                        .rect = own,
                        .fill = mine ? pic::kBubbleOwn : pic::kBubbleOther,
                        .radius = 10});
            // The pointer sits at x 66 to 78: past the avatar, which ends at 64, and before the
            // text, which starts at 84.
            add(layout, mine ? id::kPointerOwn : id::kPointerOther,
                picture({66, 40, 12, 17}, mine ? pic::kPointerOwn : pic::kPointerOther));
            add_sender(layout);
            // The text keeps to its bubble: lines wrap at the bubble's 300-pixel width.
            Element body = text({84, 38, kBubbleWrapWidth, std::max(1, row.height_inner - 8)},
                                kBubbleFontSize, mine ? kTextOwn : kTextOther);
            // The text box is the inner height less 8, but never below 1: an inner height of 30
            // gives 22, and one of 5 gives 1.
            body.multi_line = true;
            body.top = true;
            body.reacts = true;
            add(layout, id::kText, body);
            break;
        }
        // A picture or emoticon row is the sender plus a picture filling the row's rectangle; only
        // the emoticon gets a placeholder picture.
        case ChatRowKind::kPicture:
            add_sender(layout);
            add(layout, row.element_id, picture(own));
            break;
        case ChatRowKind::kEmoticon:
            add_sender(layout);
            add(layout, row.element_id, picture(own, pic::kEmoticon));
            break;
        case ChatRowKind::kSystem: {
            // A system row has no avatar or name: just a band with radius 4 and a text line across
            // the chat width.
            add(layout, row.element_id,
                Element{
                    .type = Element::Type::Shape, .rect = own, .fill = kSystemFill, .radius = 4});
            Element line = text({0, 3, kChatWidth, 26}, kNameFontSize, kSystemColour);
            line.align = 1;
            add(layout, id::kSystemText, line);
            break;
        }
        case ChatRowKind::kCard: {
            // A card uses the administrator's avatar and the card title colour for its name
            // instead of add_sender's look.
            add(layout, id::kAvatar, picture({30, 14, 34, 34}, pic::kAdminAvatar, true));
            add(layout, id::kName, text({74, 10, 300, 14}, kNameFontSize, kCardTitle));
            // The background is added before the cover and the texts, so they are drawn over it.
            // Its id, 506, starts the 506 to 510 run that the chat controls treat as the card.
            add(layout, id::kCardBackground,
                picture({74, 30, 300, 100}, pic::kCardBackground, true));
            add(layout, id::kCover, picture({88, 40, 80, 80}, pic::kPicture, true));
            Element song = text({174, 40, 200, 20}, kBubbleFontSize, kCardSong);
            song.reacts = true;
            add(layout, id::kSongName, song);
            Element artists = text({174, 60, 200, 40}, kNameFontSize, kCardGrey);
            artists.multi_line = true;
            artists.top = true;
            artists.reacts = true;
            add(layout, id::kArtists, artists);
            Element requester = text({174, 102, 200, 20}, kNameFontSize, kCardGrey);
            requester.reacts = true;
            add(layout, id::kRequester, requester);
            break;
        }
    }
    return layout;
}

// Only text elements give text. A pointer, the avatar, the cover or a row's own element id gives
// an empty string.
std::string chat_element_text(const ChatRow& row, int element_id) {
    switch (element_id) {
        case id::kName:
            return row.name;
        case id::kText:
        case id::kSystemText:
            return row.text;
        case id::kSongName:
            return row.song_name;
        case id::kArtists:
            return row.artists;
        case id::kRequester:
            return row.requester;
        default:
            return {};
    }
}

TextSize WindowTextMeasurer::measure(std::string_view text, int pixel_size) const {
    const ui::Size s = ui::measure_text(text, pixel_size);
    return {s.width, s.height};
}

// The height of one line of bubble text, measured on a single wide character.
int WindowTextMeasurer::line_height() const {
    return ui::measure_text("字", kBubbleFontSize).height;
}

// The advance from one line to the next, spacing included. For example, a two-line height of 40
// and a one-line height of 18 give a step of 22.
int WindowTextMeasurer::line_step() const {
    return ui::measure_text("字\n字", kBubbleFontSize).height - line_height();
}

}  // namespace quarvel
