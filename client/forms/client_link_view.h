#pragma once
// The main window as the view of the server link: the connect button and the settings panel,
// the sound switch's visibility, the lists and labels the server drives (online users, the
// request queue, the group label, the skip button, the request pages, the player bar and the
// lyric line, the comment clock), notices and boxes, and the controls that drive the link
// (the connect button, the nickname edit, the skip button).

#include <string>
#include <string_view>

#include "client/core/link/client_view.h"

namespace quarvel {

class ClientLink;
class ClientMainWindow;
class LyricsDisplay;
class NowPlayingLabels;
class ServerRoom;
class CommentClock;

class ClientLinkView : public ClientView {
  public:
    // Binds the link's controls. The cores may be made after the view; it reads them from
    // start() on.
    ClientLinkView(ClientMainWindow& window, ClientLink& link, const ServerRoom& room,
                   const NowPlayingLabels& labels, CommentClock& comments, LyricsDisplay& lyrics);
    ClientLinkView(const ClientLinkView&) = delete;
    ClientLinkView& operator=(const ClientLinkView&) = delete;

    // Start-up, with the lists set up: the link takes the nickname the edit shows and the
    // connect button shows the link's state.
    void start();
    // Click of 连接服务端: the panel's address and port, with the nickname of the edit.
    void toggle_server_connection();
    // The connection of a start with auto-connect on.
    void connect_at_start();

    // ---- ClientView ----
    void changed(ClientChange what) override;
    void show_notice(bool success, std::string_view text) override;
    void log(std::string_view line) override;
    void show_error_box(std::string_view text, std::string_view title) override;
    // Closes the window without writing pz.ini: the message loop ends with it.
    void end_process() override;

  private:
    struct ServerAddress {
        int port = 0;
        std::string address;
    };

    void bind_controls();
    // The link takes the nickname the edit shows; the panel's port and address.
    ServerAddress take_panel_address();
    void show_connection();
    void show_online_users();
    void show_request_queue();
    void show_group_name();
    void show_request_pages();

    ClientMainWindow& window_;
    ClientLink& link_;
    const ServerRoom& room_;
    const NowPlayingLabels& labels_;
    CommentClock& comments_;
    LyricsDisplay& lyrics_;
};

}  // namespace quarvel
