// The main window as the view of the chat: rows laid out in the chat list as the chat adds,
// fills, removes and clears them, and the element events that open the chat menus.
#include "client/forms/client_chat_list.h"

#include <algorithm>

#include "client/core/link/client_link.h"
#include "client/forms/client_chat_pictures.h"
#include "client/forms/client_link_view.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_pictures.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/text_metrics.h"

namespace quarvel {

namespace n = main_names;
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
constexpr int kChatWidth = 690;

Element text(ui::Rect rect, int font_size, ui::Colour colour) {
    return Element{
        .type = Element::Type::Text, .rect = rect, .colour = colour, .font_size = font_size};
}

Element picture(ui::Rect rect, std::string_view placeholder = {}, bool reacts = false) {
    return Element{.type = Element::Type::Picture,
                   .rect = rect,
                   .colour = kPlaceholder,
                   .picture = std::string(placeholder),
                   .reacts = reacts};
}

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

int ChatRowLayout::index_of(int element_id) const {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == element_id) return static_cast<int>(i);
    }
    return -1;
}

ChatRowLayout chat_row_layout(const ChatRow& row) {
    ChatRowLayout layout;
    const ui::Rect own{row.left, row.top, row.width, row.height_inner};
    switch (row.kind) {
        case ChatRowKind::kText: {
            const bool mine = row.side == kOwnSide;
            add(layout, row.element_id,
                Element{.type = Element::Type::Shape,
                        .rect = own,
                        .fill = mine ? pic::kBubbleOwn : pic::kBubbleOther,
                        .radius = 10});
            add(layout, mine ? id::kPointerOwn : id::kPointerOther,
                picture({66, 40, 12, 17}, mine ? pic::kPointerOwn : pic::kPointerOther));
            add_sender(layout);
            // The text keeps to its bubble: lines wrap at the bubble's 300-pixel width.
            Element body = text({84, 38, kBubbleWrapWidth, std::max(1, row.height_inner - 8)},
                                kBubbleFontSize, mine ? kTextOwn : kTextOther);
            body.multi_line = true;
            body.top = true;
            body.reacts = true;
            add(layout, id::kText, body);
            break;
        }
        case ChatRowKind::kPicture:
            add_sender(layout);
            add(layout, row.element_id, picture(own));
            break;
        case ChatRowKind::kEmoticon:
            add_sender(layout);
            add(layout, row.element_id, picture(own, pic::kEmoticon));
            break;
        case ChatRowKind::kSystem: {
            add(layout, row.element_id,
                Element{
                    .type = Element::Type::Shape, .rect = own, .fill = kSystemFill, .radius = 4});
            Element line = text({0, 3, kChatWidth, 26}, kNameFontSize, kSystemColour);
            line.align = 1;
            add(layout, id::kSystemText, line);
            break;
        }
        case ChatRowKind::kCard: {
            add(layout, id::kAvatar, picture({30, 14, 34, 34}, pic::kAdminAvatar, true));
            add(layout, id::kName, text({74, 10, 300, 14}, kNameFontSize, kCardTitle));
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

int WindowTextMeasurer::line_height() const {
    return ui::measure_text("字", kBubbleFontSize).height;
}

int WindowTextMeasurer::line_step() const {
    return ui::measure_text("字\n字", kBubbleFontSize).height - line_height();
}

// ---- The window as the chat's view ---------------------------------------------------------

void ClientMainWindow::show_chat_row(int index) {
    if (!link_) return;
    const auto& rows = link_parts_->chat().room().rows();
    if (index < 0 || index >= static_cast<int>(rows.size())) return;
    const ChatRow& row = rows[static_cast<std::size_t>(index)];
    ui::ListBox list = form_->list_box(n::kChatList);
    const ChatRowLayout layout = chat_row_layout(row);
    list.set_row_template(index, 0, layout.elements);
    const auto put_text = [&](int element_id, const std::string& value, ui::Colour colour) {
        const int e = layout.index_of(element_id);
        if (e < 0) return;
        // Peers' texts are shown as plain text, whatever they hold.
        list.set_cell_text(index, 0, value, e);
        list.set_cell_colour(index, 0, colour, e);
    };
    // Pictures (each decoded once, later) show their placeholders meanwhile.
    if (!row.avatar.empty()) queue_chat_picture(row.serial, ChatRowPart::kAvatar);
    if (!row.picture.empty()) queue_chat_picture(row.serial, ChatRowPart::kPicture);
    switch (row.kind) {
        case ChatRowKind::kText:
            put_text(id::kName, row.name, kNameColour);
            put_text(id::kText, row.text, row.side == kOwnSide ? kTextOwn : kTextOther);
            break;
        case ChatRowKind::kPicture:
        case ChatRowKind::kEmoticon:
            put_text(id::kName, row.name, kNameColour);
            break;
        case ChatRowKind::kSystem:
            put_text(id::kSystemText, row.text, kSystemColour);
            break;
        case ChatRowKind::kCard:
            put_text(id::kName, row.name, kCardTitle);
            put_text(id::kSongName, row.song_name, kCardSong);
            put_text(id::kArtists, row.artists, kCardGrey);
            put_text(id::kRequester, row.requester, kCardGrey);
            break;
    }
}

void ClientMainWindow::chat_row_added(int index) {
    if (!link_) return;
    ui::ListBox list = form_->list_box(n::kChatList);
    const ChatRow& row = link_parts_->chat().room().rows()[static_cast<std::size_t>(index)];
    const int at = list.insert_row(-1, row.height);
    show_chat_row(at);
    list.ensure_visible(at);
}

void ClientMainWindow::chat_row_changed(int index, ChatRowPart part) {
    if (!link_) return;
    const auto& rows = link_parts_->chat().room().rows();
    if (index < 0 || index >= static_cast<int>(rows.size())) return;
    queue_chat_picture(rows[static_cast<std::size_t>(index)].serial, part);
}

void ClientMainWindow::queue_chat_picture(int serial, ChatRowPart part) {
    const std::pair<int, ChatRowPart> item{serial, part};
    if (std::find(chat_pictures_.begin(), chat_pictures_.end(), item) == chat_pictures_.end())
        chat_pictures_.push_back(item);
    if (chat_picture_pass_) return;
    chat_picture_pass_ = true;
    runtime::after(0, token(), [this] { show_next_chat_picture(); });
}

void ClientMainWindow::show_next_chat_picture() {
    chat_picture_pass_ = false;
    if (chat_pictures_.empty() || !link_) return;
    const auto [serial, part] = chat_pictures_.front();
    chat_pictures_.pop_front();
    if (!chat_pictures_.empty()) {
        chat_picture_pass_ = true;
        runtime::after(0, token(), [this] { show_next_chat_picture(); });
    }
    // The row may have gone meanwhile, or let its bytes go.
    const int index = link_parts_->chat().room().index_of(serial);
    if (index < 0) return;
    const ChatRow& row = link_parts_->chat().room().rows()[static_cast<std::size_t>(index)];
    int element_id = id::kAvatar;
    const Bytes* bytes = &row.avatar;
    if (part == ChatRowPart::kPicture) {
        element_id = row.kind == ChatRowKind::kCard ? id::kCover : row.element_id;
        bytes = &row.picture;
    }
    const int e = chat_row_layout(row).index_of(element_id);
    if (e >= 0 && !bytes->empty())
        form_->list_box(n::kChatList).set_cell_picture(index, 0, *bytes, e);
}

void ClientMainWindow::chat_row_removed(int index) {
    form_->list_box(n::kChatList).delete_row(index);
}

void ClientMainWindow::chat_cleared() {
    form_->list_box(n::kChatList).delete_row(-1);
}

void ClientMainWindow::on_chat_element_event(const ui::UiEvent& event) {
    if (!link_) return;
    const auto& rows = link_parts_->chat().room().rows();
    if (event.row < 0 || event.row >= static_cast<int>(rows.size())) return;
    const ChatRow& row = rows[static_cast<std::size_t>(event.row)];
    const ChatRowLayout layout = chat_row_layout(row);
    if (event.element < 0 || event.element >= static_cast<int>(layout.ids.size())) return;
    const int element_id = layout.ids[static_cast<std::size_t>(event.element)];
    const bool on_card = row.kind == ChatRowKind::kCard && element_id >= id::kCardBackground &&
                         element_id <= id::kRequester;
    const bool on_text = row.kind == ChatRowKind::kText && element_id == id::kText;
    if (event.code == ui::kElementRightClick && (on_text || on_card)) {
        globals_.chat_menu_row = event.row;
        globals_.chat_menu_column = event.column;
        globals_.chat_menu_element = element_id;
        ui::PopupMenu& menu = on_text ? *text_bubble_menu_ : *card_menu_;
        menu.popup(event.position, form_.get());
    } else if (event.code == ui::kElementLeave && on_card) {
        ui::close_tip();
    }
}

}  // namespace quarvel
