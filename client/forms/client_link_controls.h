#pragma once
// The main window's controls that drive the server link: the connect button with the settings
// panel's address and port, the nickname edit, the skip button and the comment clock's tick.

#include <string>

namespace quarvel {

class ClientLink;
class ClientLinkView;
class ClientMainWindow;
class CommentClock;

class ClientLinkControls {
  public:
    // Binds the controls to the cores, which exist already.
    ClientLinkControls(ClientMainWindow& window, ClientLinkView& view, ClientLink& link,
                       CommentClock& comments);
    ClientLinkControls(const ClientLinkControls&) = delete;
    ClientLinkControls& operator=(const ClientLinkControls&) = delete;

    // Start-up, with the lists set up: the link takes the nickname the edit shows and the
    // connect button shows the link's state.
    void start();
    // Click of 连接服务端: the panel's address and port, with the nickname of the edit.
    void toggle_server_connection();
    // The connection of a start with auto-connect on.
    void connect_at_start();

  private:
    struct ServerAddress {
        int port = 0;
        std::string address;
    };

    void bind_controls();
    // The link takes the nickname the edit shows; the panel's port and address.
    ServerAddress take_panel_address();

    ClientMainWindow& window_;
    ClientLinkView& view_;
    ClientLink& link_;
    CommentClock& comments_;
};

}  // namespace quarvel
