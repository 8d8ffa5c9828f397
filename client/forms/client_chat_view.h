#pragma once
// The main window as the view of the chat: the rows laid out in the chat list as the chat adds,
// fills, removes and clears them (their pictures decoded one a pass, so nothing else waits), the
// element events that open the chat menus, and the menus' commands on the element last
// right-clicked.

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "client/core/chat/chat_room.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/ui_types.h"

namespace quarvel {

class ClientChat;
class ClientMainWindow;
struct ChatRowLayout;

class ClientChatView : public ChatView {
  public:
    // Binds the chat list's element events. The chat may be made after the view.
    ClientChatView(ClientMainWindow& window, ClientChat& chat);
    ClientChatView(const ClientChatView&) = delete;
    ClientChatView& operator=(const ClientChatView&) = delete;

    // ---- ChatView ----
    void chat_row_added(int index) override;
    void chat_row_changed(int index, ChatRowPart part) override;
    void chat_row_removed(int index) override;
    void chat_cleared() override;
    void show_error_box(std::string_view text, std::string_view title) override;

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
    // Lays a chat row out in the list and fills its texts; its pictures follow.
    void show_chat_row(int index);
    void show_chat_texts(int index, const ChatRow& row, const ChatRowLayout& layout);
    // A chat row's picture waits for its turn to be decoded: one a pass of the event loop, so
    // whatever else came (the link's next messages, a click) is handled between two.
    void queue_chat_picture(int serial, ChatRowPart part);
    void show_next_chat_picture();

    ClientMainWindow& window_;
    ClientChat& chat_;
    // The chat element last right-clicked.
    int menu_row_ = -1;
    int menu_element_ = -1;
    // (row serial, part), oldest first; a pass of the event loop is on its way while any wait.
    std::deque<std::pair<int, ChatRowPart>> pictures_;
    // The same, to find one among them at once (a burst of rows queues thousands).
    std::set<std::pair<int, ChatRowPart>> waiting_pictures_;
    runtime::Lifetime life_;
};

}  // namespace quarvel
