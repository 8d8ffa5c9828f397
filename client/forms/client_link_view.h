#pragma once
// The server link, the chat and the chat input of the main window. They are made when the
// window sets up its lists at start-up (the window is the link's view from then on) and live
// as long as the window's hooks.

#include <memory>

#include "client/core/client_globals.h"
#include "client/core/link/client_chat.h"
#include "client/core/link/client_link.h"
#include "client/core/link/now_playing_labels.h"
#include "client/core/link/server_room.h"
#include "client/core/link/song_comments.h"
#include "client/forms/client_chat_input.h"
#include "client/forms/client_chat_list.h"
#include "client/forms/client_hooks.h"

namespace quarvel {

class ClientMainWindow;

class ClientLinkParts {
  public:
    explicit ClientLinkParts(ClientGlobals& globals, LocalTimeSource local_time = {});
    ~ClientLinkParts();
    ClientLinkParts(const ClientLinkParts&) = delete;
    ClientLinkParts& operator=(const ClientLinkParts&) = delete;

    // Makes the link and the chat input for the window and attaches them to it.
    void attach(ClientMainWindow& window);
    ClientLink* link() { return cores_ ? &cores_->link : nullptr; }
    ClientChat& chat() { return cores_->chat; }
    ServerRoom& room() { return cores_->room; }
    NowPlayingLabels& labels() { return cores_->labels; }
    SongComments& comments() { return cores_->comments; }
    ClientChatInput* input() { return input_.get(); }

  private:
    struct Cores {
        Cores(ClientGlobals& globals, ClientMainWindow& window, const TextMeasurer& measurer,
              LocalTimeSource local_time);
        ClientChat chat;
        ServerRoom room;
        NowPlayingLabels labels;
        SongComments comments;
        ClientLink link;
    };

    ClientGlobals& globals_;
    LocalTimeSource local_time_;
    WindowTextMeasurer measurer_;
    // The input refers to the link: it goes first.
    std::unique_ptr<Cores> cores_;
    std::unique_ptr<ClientChatInput> input_;
};

// Fills the hooks of the server connection and the chat: setup_chat_list, connect_to_server,
// toggle_server_connection, add_admin_bubble, chat_element_text, delete_chat_row, clear_chat.
// Returns the parts the hooks share (for tests).
std::shared_ptr<ClientLinkParts> add_client_link_hooks(ClientHooks& hooks, ClientGlobals& globals,
                                                       LocalTimeSource local_time = {});

}  // namespace quarvel
