#pragma once
// The main window as the display of the chat: the rows laid out in the chat list as the chat
// adds, fills, removes and clears them, each picture decoded into its place when the chat says
// its turn came. It holds the window only: each change carries the row it concerns.

#include <string_view>

#include "client/core/link/client_chat.h"

namespace quarvel {

class ClientMainWindow;
struct ChatRowLayout;

class ClientChatView : public ChatDisplay {
  public:
    explicit ClientChatView(ClientMainWindow& window);
    ClientChatView(const ClientChatView&) = delete;
    ClientChatView& operator=(const ClientChatView&) = delete;

    // ---- ChatDisplay ----
    void chat_row_added(int index, const ChatRow& row) override;
    void chat_row_texts_changed(int index, const ChatRow& row) override;
    void show_chat_picture(int index, const ChatRow& row, ChatRowPart part) override;
    void chat_row_removed(int index) override;
    void chat_cleared() override;
    void show_error_box(std::string_view text, std::string_view title) override;

  private:
    void show_chat_texts(int index, const ChatRow& row, const ChatRowLayout& layout);

    ClientMainWindow& window_;
};

}  // namespace quarvel
