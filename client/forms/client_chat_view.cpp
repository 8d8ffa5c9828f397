#include "client/forms/client_chat_view.h"

#include "client/core/chat/chat_pictures.h"
#include "client/core/link/client_chat.h"
#include "client/forms/client_chat_list.h"
#include "client/forms/client_chat_pictures.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"

namespace quarvel {

namespace n = main_names;
namespace id = chat_element;

ClientChatView::ClientChatView(ClientMainWindow& window, ClientChat& chat)
    : window_(window), chat_(chat) {
    client_pictures::register_chat_pictures();
    ui::ListBox list = window_.form().list_box(n::kChatList);
    list.set_plain_rows(true);
    list.set_picture_budget(kChatPictureMemory);
    window_.form().bind(n::kChatList, ui::EventKind::Element,
                        [this](const ui::UiEvent& e) { on_chat_element_event(e); });
}

void ClientChatView::show_chat_row(int index) {
    const ChatRow* shown = chat_.room().row_at(index);
    if (!shown) return;
    const ChatRow& row = *shown;
    ui::ListBox list = window_.form().list_box(n::kChatList);
    const ChatRowLayout layout = chat_row_layout(row);
    list.set_row_template(index, 0, layout.elements);
    // Pictures (each decoded once, later) show their placeholders meanwhile.
    if (!row.avatar.empty()) queue_chat_picture(row.serial, ChatRowPart::kAvatar);
    if (!row.picture.empty()) queue_chat_picture(row.serial, ChatRowPart::kPicture);
    show_chat_texts(index, row, layout);
}

void ClientChatView::show_chat_texts(int index, const ChatRow& row, const ChatRowLayout& layout) {
    ui::ListBox list = window_.form().list_box(n::kChatList);
    // Each text element in its layout's colour. Peers' texts are shown as plain text, whatever
    // they hold.
    for (std::size_t e = 0; e < layout.elements.size(); ++e) {
        const ui::ListElement& element = layout.elements[e];
        if (element.type != ui::ListElement::Type::Text) continue;
        const int at = static_cast<int>(e);
        list.set_cell_text(index, 0, chat_element_text(row, layout.ids[e]), at);
        list.set_cell_colour(index, 0, element.colour, at);
    }
}

void ClientChatView::chat_row_added(int index) {
    ui::ListBox list = window_.form().list_box(n::kChatList);
    const ChatRow& row = chat_.room().rows()[static_cast<std::size_t>(index)];
    const int at = list.insert_row(-1, row.height);
    show_chat_row(at);
    list.ensure_visible(at);
}

void ClientChatView::chat_row_changed(int index, ChatRowPart part) {
    const ChatRow* row = chat_.room().row_at(index);
    if (!row) return;
    if (part == ChatRowPart::kTexts) {
        show_chat_texts(index, *row, chat_row_layout(*row));
    } else {
        queue_chat_picture(row->serial, part);
    }
}

void ClientChatView::queue_chat_picture(int serial, ChatRowPart part) {
    const std::pair<int, ChatRowPart> item{serial, part};
    if (!waiting_pictures_.insert(item).second) return;
    // A pass is on its way whenever pictures wait: only the first one arms it.
    const bool idle = pictures_.empty();
    pictures_.push_back(item);
    if (idle) runtime::after(0, life_.token(), [this] { show_next_chat_picture(); });
}

void ClientChatView::show_next_chat_picture() {
    const auto [serial, part] = pictures_.front();
    pictures_.pop_front();
    waiting_pictures_.erase({serial, part});
    if (!pictures_.empty()) runtime::after(0, life_.token(), [this] { show_next_chat_picture(); });
    // The row may have gone meanwhile, or let its bytes go.
    const int index = chat_.room().index_of(serial);
    if (index < 0) return;
    const ChatRow& row = chat_.room().rows()[static_cast<std::size_t>(index)];
    int element_id = id::kAvatar;
    const Bytes* bytes = &row.avatar;
    if (part == ChatRowPart::kPicture) {
        element_id = row.kind == ChatRowKind::kCard ? id::kCover : row.element_id;
        bytes = &row.picture;
    }
    const int e = chat_row_layout(row).index_of(element_id);
    if (e >= 0 && !bytes->empty())
        window_.form().list_box(n::kChatList).set_cell_picture(index, 0, *bytes, e);
    // The cell holds the picture now, decoded at its size: the room may let the bytes go.
    chat_.room().picture_shown(serial, part);
}

void ClientChatView::chat_row_removed(int index) {
    window_.form().list_box(n::kChatList).delete_row(index);
}

void ClientChatView::chat_cleared() {
    window_.form().list_box(n::kChatList).delete_row(-1);
}

void ClientChatView::show_error_box(std::string_view text, std::string_view title) {
    ui::message_box(text, title, ui::kBoxOk, &window_.form(), ui::kIconError);
}

void ClientChatView::on_chat_element_event(const ui::UiEvent& event) {
    const ChatRow* hit = chat_.room().row_at(event.row);
    if (!hit) return;
    const ChatRow& row = *hit;
    const ChatRowLayout layout = chat_row_layout(row);
    if (event.element < 0 || event.element >= static_cast<int>(layout.ids.size())) return;
    const int element_id = layout.ids[static_cast<std::size_t>(event.element)];
    const bool on_card = row.kind == ChatRowKind::kCard && element_id >= id::kCardBackground &&
                         element_id <= id::kRequester;
    const bool on_text = row.kind == ChatRowKind::kText && element_id == id::kText;
    if (event.code == ui::kElementRightClick && (on_text || on_card)) {
        menu_row_ = event.row;
        menu_element_ = element_id;
        ui::PopupMenu& menu = on_text ? window_.text_bubble_menu() : window_.card_menu();
        menu.popup(event.position, &window_.form());
    } else if (event.code == ui::kElementLeave && on_card) {
        ui::close_tip();
    }
}

void ClientChatView::copy_menu_element_text() {
    std::string text;
    if (const ChatRow* row = chat_.room().row_at(menu_row_))
        text = chat_element_text(*row, menu_element_);
    ui::set_clipboard_text(text);
}

void ClientChatView::delete_menu_row() {
    chat_.room().remove_row(menu_row_);
}

void ClientChatView::clear_chat() {
    chat_.room().clear();
}

}  // namespace quarvel
