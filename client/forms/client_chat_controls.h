#pragma once
// The chat list's clicks, made after the chat they act on: the element events that open the
// chat menus (on a text bubble or a now-playing card), and the menus' commands on the element
// last right-clicked.

#include "platform/ui/ui_types.h"

namespace quarvel {

class ClientChat;
class ClientMainWindow;

class ClientChatControls {
  public:
    // Binds the chat list's element events.
    ClientChatControls(ClientMainWindow& window, ClientChat& chat);
    ClientChatControls(const ClientChatControls&) = delete;
    ClientChatControls& operator=(const ClientChatControls&) = delete;

    // Element events of the chat rows: the avatar, a text, a now-playing card.
    void on_chat_element_event(const ui::UiEvent& event);

    // ---- The chat menus, on the element last right-clicked ----
    // 复制文本: its text to the clipboard.
    void copy_menu_element_text();
    // 删除消息: its row goes.
    void delete_menu_row();
    // 清空消息.
    void clear_chat();
    int menu_element() const { return menu_element_; }

  private:
    ClientMainWindow& window_;
    ClientChat& chat_;
    // The chat element last right-clicked.
    int menu_row_ = -1;
    int menu_element_ = -1;
};

}  // namespace quarvel
