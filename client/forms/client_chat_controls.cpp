/*
 * Opens the chat list's menus and carries out their commands. Each element event is mapped from
 * its position in the row's layout to an element id. A right-click on a text bubble, or on any
 * element of a now-playing card, records that row and id and pops up the matching menu. The copy,
 * delete and clear commands then act through the chat's room on the recorded row.
 */
#include "client/forms/client_chat_controls.h"

#include <string>

#include "client/core/link/client_chat.h"
#include "client/forms/client_chat_list.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/hover_tip.h"

namespace quarvel {

namespace n = main_names;
namespace id = chat_element;

ClientChatControls::ClientChatControls(ClientMainWindow& window, ClientChat& chat)
    : window_(window), chat_(chat) {
    window_.form().bind(n::kChatList, ui::EventKind::Element,
                        [this](const ui::UiEvent& e) { on_chat_element_event(e); });
}

void ClientChatControls::on_chat_element_event(const ui::UiEvent& event) {
    // An event on a row index the room has no row for is ignored.
    const ChatRow* hit = chat_.room().row_at(event.row);
    if (!hit) return;
    const ChatRow& row = *hit;
    const ChatRowLayout layout = chat_row_layout(row);
    // The event gives the element's position in the row's layout, not its id. The id comes from
    // the same layout, and a position outside it is ignored.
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

void ClientChatControls::copy_menu_element_text() {
    std::string text;
    // A recorded row that is no longer there puts an empty text on the clipboard.
    if (const ChatRow* row = chat_.room().row_at(menu_row_))
        text = chat_element_text(*row, menu_element_);
    ui::set_clipboard_text(text);
}

void ClientChatControls::delete_menu_row() {
    chat_.room().remove_row(menu_row_);
}

void ClientChatControls::clear_chat() {
    chat_.room().clear();
}

}  // namespace quarvel
