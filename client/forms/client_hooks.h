#pragma once
// What later parts of the client plug into the main window. Each hook left empty does nothing
// (a few have a plain default, said at the hook). Hooks run on the window thread.

#include <functional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace quarvel {

class ClientLinkParts;
class ClientMainWindow;

// The desktop lyrics window: a window of its own, made and driven through these.
struct LyricsHooks {
    // Start hook, before the main window is loaded.
    std::function<void()> init_module;
    // Makes the lyrics window at its default size; a press drags it and a close request is
    // ignored.
    std::function<void(ClientMainWindow&)> create;
    // The font of a face, a size in pixels and bold or regular; no redraw.
    std::function<void(ClientMainWindow&, const std::string& face, int size, bool bold)> set_font;
    // Applies colour preset 0..10 and redraws.
    std::function<void(ClientMainWindow&, int preset)> apply_preset;
    // Draws the line again in the look set meanwhile.
    std::function<void(ClientMainWindow&)> redraw;
    std::function<void(ClientMainWindow&, const std::string& text)> set_text;
    std::function<void(ClientMainWindow&)> show;
    std::function<void(ClientMainWindow&)> hide;
};

struct ClientHooks {
    LyricsHooks lyrics;

    // Start-up, in the main window's created handler.
    // The chat list's row template, after the other lists are set up.
    std::function<void(ClientMainWindow&)> setup_chat_list;
    // The update check; may hold start-up with a modal window and fills the administrator's
    // name, avatar address and notice.
    std::function<void(ClientMainWindow&)> check_for_update;
    // Connects to the server; `at_start` for the connection of a start with auto-connect on.
    // Without it the settings panel shows, as after a failed connection.
    std::function<bool(ClientMainWindow&, int port, const std::string& address, bool at_start)>
        connect_to_server;
    // The administrator's announcement as a chat bubble of another user.
    std::function<void(ClientMainWindow&, const Bytes& avatar, const std::string& name,
                       const std::string& text)>
        add_admin_bubble;

    // Clicks.
    std::function<void(ClientMainWindow&)> toggle_server_connection;  // 连接服务端
    // The search and playlist page buttons; without them the page is just shown.
    std::function<void(ClientMainWindow&)> open_search_page;
    std::function<void(ClientMainWindow&)> open_playlist_page;

    // Menu targets.
    // Searches the keyword from its first page (the search list menu's artist and album items).
    std::function<void(ClientMainWindow&, const std::string& keyword, int page_size, int page)>
        search_songs;
    // Downloads the song of a row of the search list or the track list.
    std::function<void(ClientMainWindow&, std::string_view list, int row)> download_song;
    // The text of a chat element (row, column, element as the chat list reported them);
    // without it the list cell's text is taken.
    std::function<std::string(ClientMainWindow&, int row, int column, int element)>
        chat_element_text;
    // The chat menus' 删除消息 (one row) and 清空消息; without them the list's rows go.
    std::function<void(ClientMainWindow&, int row)> delete_chat_row;
    std::function<void(ClientMainWindow&)> clear_chat;

    // The server link's core exists and the window shows it (during start-up, before the
    // settings are read). In-step playback gives the link its ClientPlaybackHooks here.
    std::function<void(ClientMainWindow&, ClientLinkParts&)> link_attached;
};

}  // namespace quarvel
