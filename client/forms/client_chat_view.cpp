#include "client/forms/client_chat_view.h"

#include "client/core/chat/chat_pictures.h"
#include "client/forms/client_chat_list.h"
#include "client/forms/client_chat_pictures.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/message_box.h"

namespace quarvel {

namespace n = main_names;
namespace id = chat_element;

ClientChatView::ClientChatView(ClientMainWindow& window) : window_(window) {
    client_pictures::register_chat_pictures();
    ui::ListBox list = window_.form().list_box(n::kChatList);
    list.set_plain_rows(true);
    list.set_picture_budget(kChatPictureMemory);
}

void ClientChatView::chat_row_added(int, const ChatRow& row) {
    ui::ListBox list = window_.form().list_box(n::kChatList);
    const int at = list.insert_row(-1, row.height);
    const ChatRowLayout layout = chat_row_layout(row);
    list.set_row_template(at, 0, layout.elements);
    show_chat_texts(at, row, layout);
    list.ensure_visible(at);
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

void ClientChatView::chat_row_texts_changed(int index, const ChatRow& row) {
    show_chat_texts(index, row, chat_row_layout(row));
}

void ClientChatView::show_chat_picture(int index, const ChatRow& row, ChatRowPart part) {
    int element_id = id::kAvatar;
    const Bytes* bytes = &row.avatar;
    if (part == ChatRowPart::kPicture) {
        element_id = row.kind == ChatRowKind::kCard ? id::kCover : row.element_id;
        bytes = &row.picture;
    }
    const int e = chat_row_layout(row).index_of(element_id);
    if (e >= 0 && !bytes->empty())
        window_.form().list_box(n::kChatList).set_cell_picture(index, 0, *bytes, e);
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

}  // namespace quarvel
