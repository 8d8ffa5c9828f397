#pragma once
// The client's main window: its form with the window-wide chrome (notices, hover tips, the side
// drawer, window dragging, the settings panel, the pages, the seven pop-up menus, the tray and
// the avatar window it opens), the one-client lock, and the settings pz.ini gave and the close
// writes back. The views of the features show the rest of the form; ClientApplication owns the
// window with them and runs start-up and close.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "client/core/client_globals.h"
#include "client/core/client_log.h"
#include "client/core/client_settings.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/form_window.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/slide_task.h"
#include "platform/ui/tray_icon.h"

namespace quarvel {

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

class ClientMainWindow {
  public:
    // Builds the window from its form and binds its chrome. The window starts hidden.
    ClientMainWindow(ClientGlobals& globals, ClientWindowOptions options);
    ~ClientMainWindow();
    ClientMainWindow(const ClientMainWindow&) = delete;
    ClientMainWindow& operator=(const ClientMainWindow&) = delete;

    ui::FormWindow& form() { return *form_; }
    ClientGlobals& globals() { return globals_; }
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
    runtime::LifeToken token() const { return lifetime_.token(); }

    // One client per user; false (after the box) when another one runs: the window is then
    // refused() and never shows.
    bool ensure_single_instance();
    bool refused() const { return refused_; }
    void show();

    // ---- Start-up and close ----
    // The parked panels (settings, lyric settings, emoticons) move into the window.
    void place_panels();
    // The columns of the lists and the lyric settings' choices.
    void setup_main_lists();
    // Reads pz.ini once; false (with the defaults taken) when there is none, or when it could
    // not be read (which is said on standard error, and keeps it from being written at close).
    bool read_start_settings();
    // The settings pz.ini held at start-up (the defaults when it did not exist).
    const ClientSettings& start_settings() const { return start_settings_; }
    // The server panel's edits and the auto-connect switch as the settings give them.
    void show_start_settings();
    // The settings the window holds, as pz.ini stores them.
    ClientSettings current_settings() const;
    // Writes pz.ini, unless the server ended the client or the file could not be read.
    void write_settings();
    // The server ended the client (卸载): the window closes without writing pz.ini.
    void end_by_server();
    bool ended_by_server() const { return ended_by_server_; }
    // The tray, the tip and the avatar window go with the window.
    void close_chrome();
    void close_client_main_window();

    // ---- Notices at the top of the window. Continuations run the rest. ----
    void show_toast(bool success, std::string_view text);
    void animate_toast(const std::string& element, int phase, ui::SlidePhase event, int value);
    // Notices between the start of their slide-in and of their slide-out.
    int toast_count() const { return toast_count_; }

    // ---- Hover tips ----
    static void show_tip(std::string_view text);
    // The tip of a member of the hover family in the present state; "" for none.
    std::string tip_text(std::string_view control) const;
    void show_control_tip(std::string_view control, bool entered);

    // ---- The side drawer and the panels ----
    void toggle_side_drawer(int page);
    void close_side_drawer();
    // An open drawer slides closed (the chat page, the lyrics button).
    void slide_open_drawer_closed();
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

    // ---- Pages ----
    void open_chat_page();
    // Checks the page's button, shows the page and unchecks the other two.
    void select_page(int page);
    void close_picture_box();

    // ---- Menus ----
    // Makes the seven menus; each hands its commands to `routine`.
    void build_popup_menus(std::function<void(const ui::UiEvent&)> routine);
    void on_chat_list_right_click(const ui::UiEvent& event);
    void on_playlist_picture_right_click(const ui::UiEvent& event);
    // True only when the clipboard really got a picture.
    static bool copy_picture_to_clipboard(std::string_view bytes);
    // 复制到剪辑板 of the playlist picture's menu.
    void copy_playlist_picture();
    void show_about_box();

    // Shows the picture at an address in a picture box of this window once it is fetched
    // (empty when it cannot be); a later call for the same box wins over an earlier one.
    void load_picture(std::string_view picture_box, const std::string& url);

    // ---- The avatar window ----
    void open_profile_window();
    ProfileWindow* profile_window() { return profile_.get(); }
    // Called by the avatar window when it closes; it goes once its handler has returned.
    void profile_window_closed();

    void minimize_to_tray();
    void handle_tray_event(int event);

  private:
    void bind_controls();
    void slide_drawer(int from, int to);

    ClientGlobals& globals_;
    ClientWindowOptions options_;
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
    ClientSettings start_settings_;
    std::map<std::string, int, std::less<>> picture_requests_;
    int notice_serial_ = 0;
    int toast_count_ = 0;
    int drawer_slide_ = 0;  // the drawer's running slide, 0 for none
    bool refused_ = false;
    bool ended_by_server_ = false;
    // pz.ini exists but could not be read: the window holds the defaults, not what it says.
    bool settings_unreadable_ = false;
};

}  // namespace quarvel
