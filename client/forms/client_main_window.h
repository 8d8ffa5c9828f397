#pragma once
// The client's main window: its form, start-up and close, the settings panel, the page
// buttons, notices, hover tips, the side drawer, window dragging, the seven pop-up menus, the
// tray, and the avatar window it opens. Later parts reach it through ClientHooks and form().

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "client/core/chat/chat_room.h"
#include "client/core/client_globals.h"
#include "client/core/client_log.h"
#include "client/core/client_settings.h"
#include "client/core/link/client_view.h"
#include "client/forms/client_hooks.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/form_window.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/slide_task.h"
#include "platform/ui/tray_icon.h"

namespace quarvel {

class ClientLink;
class ClientLinkParts;
class ClientMusicView;
class ProfileWindow;

struct ClientWindowOptions {
    std::filesystem::path settings_file;  // pz.ini beside the program
    std::filesystem::path lock_file;      // the one-client-per-user lock
    ClientLog log = log_to_stderr;
};

// Item ids of the seven menus, as build_popup_menus made them.
struct ClientMenuItems {
    int lyrics_display = -1;  // tray: 歌词显示
    int about = -1;           // tray: 关于
    int exit = -1;            // tray: 退出
    int search_artist = -1;   // search list: 搜索此歌手
    int search_album = -1;    // search list: 搜索此专辑
    int search_download = -1;
    int track_artist = -1;  // track list: 搜索此歌手
    int track_album = -1;   // track list: 搜索此专辑
    int track_download = -1;
    int copy_picture = -1;  // playlist picture: 复制到剪辑板
    int copy_text = -1;     // text bubble: 复制文本
    int delete_text = -1;   // text bubble: 删除消息
    int delete_card = -1;   // card: 删除消息
    int clear_chat = -1;    // chat list: 清空消息
};

class ClientMainWindow : public ClientView, public ChatView {
  public:
    // Builds the window from its form, binds its controls and runs init_main_window. The window
    // starts hidden; show() it unless refused() (another client runs).
    ClientMainWindow(ClientGlobals& globals, ClientWindowOptions options, ClientHooks hooks = {});
    // Runs shutdown_main_window when the window was not closed before.
    ~ClientMainWindow() override;
    ClientMainWindow(const ClientMainWindow&) = delete;
    ClientMainWindow& operator=(const ClientMainWindow&) = delete;

    ui::FormWindow& form() { return *form_; }
    ClientGlobals& globals() { return globals_; }
    ClientHooks& hooks() { return hooks_; }
    // The search, playlist and request side of the window (not made for a refused client).
    ClientMusicView& music_view() { return *music_view_; }
    const ClientWindowOptions& options() const { return options_; }
    ui::TrayIcon& tray() { return *tray_; }
    const ClientMenuItems& menu_items() const { return menu_items_; }
    ui::PopupMenu& tray_menu() { return *tray_menu_; }
    ui::PopupMenu& search_list_menu() { return *search_list_menu_; }
    ui::PopupMenu& track_list_menu() { return *track_list_menu_; }
    ui::PopupMenu& playlist_picture_menu() { return *playlist_picture_menu_; }
    ui::PopupMenu& text_bubble_menu() { return *text_bubble_menu_; }
    ui::PopupMenu& card_menu() { return *card_menu_; }
    ui::PopupMenu& chat_list_menu() { return *chat_list_menu_; }
    // The settings pz.ini held at start-up (the defaults when it did not exist).
    const ClientSettings& start_settings() const { return start_settings_; }
    runtime::LifeToken token() const { return lifetime_.token(); }

    // True when another client was already running: the window never shows.
    bool refused() const { return refused_; }
    void show();

    // The window's created and will-be-destroyed handlers.
    void init_main_window();
    void shutdown_main_window();
    // One client per user; false (after the box) when another one runs.
    bool ensure_single_instance();
    void setup_main_lists();
    // The settings the window holds, as pz.ini stores them.
    ClientSettings current_settings() const;

    // Notices at the top of the window. Continuations run the rest.
    void show_toast(bool success, std::string_view text);
    void animate_toast(const std::string& element, int phase, ui::SlidePhase event, int value);

    // Hover tips.
    static void show_tip(std::string_view text);
    // The tip of a member of the hover family in the present state; "" for none.
    std::string tip_text(std::string_view control) const;
    void show_control_tip(std::string_view control, bool entered);

    // The side drawer and the panels.
    void toggle_side_drawer(int page);
    void close_side_drawer();
    void side_panel_slide_step(ui::SlidePhase event, int value);
    // Puts the drawer closed at once, stopping a slide (the search and playlist pages).
    void put_side_drawer_closed();
    int side_drawer_left() const;
    bool side_drawer_sliding() const { return drawer_slide_ != 0; }
    void drag_window_by_settings_panel();
    void drag_window_by_chat_list();
    void collapse_side_panels();
    void toggle_settings_panel();
    void close_settings_panel();
    void toggle_auto_connect();

    // Pages.
    void open_chat_page();
    // Checks the page's button, shows the page and unchecks the other two.
    void select_page(int page);
    void close_picture_box();
    void close_client_main_window();

    // Menus.
    void build_popup_menus();
    void on_chat_list_right_click(const ui::UiEvent& event);
    void on_playlist_picture_right_click(const ui::UiEvent& event);
    void handle_menu_command(const ui::UiEvent& event);
    // True only when the clipboard really got a picture.
    static bool copy_picture_to_clipboard(std::string_view bytes);
    void show_about_box();

    // Shows the picture at an address in a picture box of this window once it is fetched
    // (empty when it cannot be); a later call for the same box wins over an earlier one.
    void load_picture(std::string_view picture_box, const std::string& url);

    // The avatar window.
    void open_profile_window();
    ProfileWindow* profile_window() { return profile_.get(); }
    // Called by the avatar window when it closes; it goes once its handler has returned.
    void profile_window_closed();

    void minimize_to_tray();
    void handle_tray_event(int event);

    // ---- The lyric settings (client_lyrics_panel.cpp) ----
    // The lyrics button: lyrics on or off, with the panel and the tray item.
    void toggle_desktop_lyrics();
    void on_lyrics_button_hover(bool entered);
    void close_lyric_settings_panel();
    // The preset list's handler: 0..10 recolours the lyrics; the index is kept whatever it is.
    void apply_colour_preset(int index);
    // The font face, size and style lists' handler (`list` is the one chosen from): keeps the
    // choice, sets the lyrics' font from the three choices and redraws.
    void apply_lyrics_font(std::string_view list, int item);
    // The font of the kept choices, as the lists' items name it; no redraw.
    void set_lyrics_font();

    // ---- The server link: the window is its view (client_link_view.cpp) ----
    // Shows the link's state from now on and binds the controls that drive it.
    void attach_client_link(ClientLinkParts& parts);
    ClientLink* client_link() { return link_; }
    void changed(ClientChange what) override;
    void show_notice(bool success, std::string_view text) override;
    void show_error_box(std::string_view text, std::string_view title) override;
    // Closes the window without writing pz.ini: the message loop ends with it.
    void end_process() override;
    bool ended_by_server() const { return ended_by_server_; }

    // ---- The chat list (client_chat_list.cpp) ----
    void chat_row_added(int index) override;
    void chat_row_changed(int index, ChatRowPart part) override;
    void chat_row_removed(int index) override;
    void chat_cleared() override;
    // Element events of the chat rows: the avatar, a text, a now-playing card.
    void on_chat_element_event(const ui::UiEvent& event);

  private:
    void bind_controls();
    void apply_start_settings(bool file_found);
    void slide_drawer(int from, int to);
    void search_from_row(std::string_view list, int column);
    void bind_link_controls();
    void show_connection();
    void show_online_users();
    void show_request_queue();
    void show_group_name();
    void show_request_pages();
    // Lays a chat row out in the list and fills its texts; its pictures follow.
    void show_chat_row(int index);
    // A chat row's picture waits for its turn to be decoded: one a pass of the event loop, so
    // whatever else came (the link's next messages, a click) is handled between two.
    void queue_chat_picture(int serial, ChatRowPart part);
    void show_next_chat_picture();

    ClientGlobals& globals_;
    ClientWindowOptions options_;
    ClientHooks hooks_;
    runtime::Lifetime lifetime_;
    std::unique_ptr<ui::FormWindow> form_;
    std::unique_ptr<ui::TrayIcon> tray_;
    std::unique_ptr<ui::PopupMenu> tray_menu_;
    std::unique_ptr<ui::PopupMenu> search_list_menu_;
    std::unique_ptr<ui::PopupMenu> track_list_menu_;
    std::unique_ptr<ui::PopupMenu> playlist_picture_menu_;
    std::unique_ptr<ui::PopupMenu> text_bubble_menu_;
    std::unique_ptr<ui::PopupMenu> card_menu_;
    std::unique_ptr<ui::PopupMenu> chat_list_menu_;
    ClientMenuItems menu_items_;
    std::unique_ptr<ProfileWindow> profile_;
    std::unique_ptr<ClientMusicView> music_view_;
    ClientSettings start_settings_;
    std::map<std::string, int, std::less<>> picture_requests_;
    std::deque<std::pair<int, ChatRowPart>> chat_pictures_;  // (row serial, part), oldest first
    bool chat_picture_pass_ = false;                         // a pass is on its way
    int notice_serial_ = 0;
    int drawer_slide_ = 0;  // the drawer's running slide, 0 for none
    bool refused_ = false;
    bool shut_down_ = false;
    ClientLink* link_ = nullptr;
    ClientLinkParts* link_parts_ = nullptr;
    bool ended_by_server_ = false;
};

}  // namespace quarvel
