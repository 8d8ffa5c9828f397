#pragma once
// The music features' clicks, made after the music core they act on: the page buttons, the
// search box and its keys, the song lists' double clicks (a song request with the nickname the
// edit shows) and menus, the playlist square with the category window, and a playlist's detail
// page. What the core changes comes back through the music view.

#include <memory>
#include <string>

#include "client/core/music/list_menu.h"
#include "client/forms/category_window.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/ui_types.h"

namespace quarvel {

class ClientMainWindow;
class ClientMusicView;
struct ClientMusic;

class ClientMusicControls : public CategoryWindowOwner {
  public:
    // Binds the music controls of the window.
    ClientMusicControls(ClientMainWindow& window, ClientMusicView& view, ClientMusic& music);
    ~ClientMusicControls() override;
    ClientMusicControls(const ClientMusicControls&) = delete;
    ClientMusicControls& operator=(const ClientMusicControls&) = delete;

    CategoryWindow* category_window() { return category_.get(); }

    // The search page.
    void open_search_page();
    void on_search_button();
    void show_search_first_page();
    void show_search_next_page();
    void on_search_box_key(const ui::UiEvent& event);
    void on_search_box_focus(bool gained);

    // The song lists (search and tracks): a right click on a row selects it and opens the
    // list's menu; a double click asks the music core for the song of that row, with the
    // nickname the edit shows.
    void on_list_right_click(SongList list, int row, int hit);
    void on_row_activated(SongList list, int row, int hit);

    // The playlist square and the category window.
    void open_playlist_page();
    void show_playlist_square_first_page();
    void show_playlist_square_next_page();
    void on_top_lists_button();
    void toggle_category_window();
    void show_playlist_title_tip(int item);
    void hide_playlist_title_tip();

    // A playlist's detail page.
    void open_playlist(int item);
    void show_playlist_first_page();
    void show_playlist_next_page();
    void back_to_playlist_grid();

    // A command of a list's menu on the list's selected row: 搜索此歌手 and 搜索此专辑 put the
    // row's artist or album into the search box and search it from page 0 (from the track list
    // the search page comes up first); 下载歌曲 saves the row's song.
    void run_list_menu(ListMenuCommand command, SongList list);

    // Closes the category window with the main window.
    void close_windows();

    // ---- CategoryWindowOwner ----
    void category_picked(const std::string& caption) override;
    void category_close_clicked() override;
    void category_window_closed() override;

  private:
    void bind_controls();
    std::string search_box_text() const;

    ClientMainWindow& window_;
    ClientMusicView& view_;
    ClientMusic& music_;
    std::unique_ptr<CategoryWindow> category_;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel
