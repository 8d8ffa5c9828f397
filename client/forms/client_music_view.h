#pragma once
// The main window as the view of the client's music features: the search page, the playlist
// square with its covers and the category window, a playlist's detail page, the song request
// from both song lists and the song download of their menus. It turns the listener's clicks
// into calls on the music core and shows the core's state again on each change it is told of.
// Covers and the creator's avatar come through the bounded fetch helper, off the window thread;
// an answer for a page no longer shown is dropped.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/music/client_music.h"
#include "client/core/music/music_view.h"
#include "client/forms/category_window.h"
#include "client/forms/song_list_fill.h"
#include "platform/runtime/continuation.h"
#include "platform/ui/ui_types.h"

namespace quarvel {

class ClientMainWindow;

class ClientMusicView : public MusicView, public CategoryWindowOwner {
  public:
    // Binds the music controls of the window. The music core may be made after the view.
    ClientMusicView(ClientMainWindow& window, ClientMusic& music);
    ~ClientMusicView() override;
    ClientMusicView(const ClientMusicView&) = delete;
    ClientMusicView& operator=(const ClientMusicView&) = delete;

    ClientMusic& music() { return music_; }
    CategoryWindow* category_window() { return category_.get(); }
    bool filling_search_list() const { return search_fill_.filling(); }
    bool filling_track_list() const { return track_fill_.filling(); }
    // Covers asked for and not yet in.
    int covers_out() const { return covers_out_; }

    // ---- MusicView ----
    void search_rows_changed(const std::vector<SongRow>& rows) override;
    void search_paging_changed(bool paging_shown, bool hint_shown) override;
    void default_word_arrived(std::string_view word) override;
    void square_items_changed(std::span<const SquareItem> items) override;
    void square_category_changed(std::string_view category) override;
    void detail_header_changed(const PlaylistHeader& header, std::string_view count_line,
                               bool known) override;
    void detail_tracks_changed(const std::vector<SongRow>& rows) override;
    void detail_paging_changed(bool first_shown, bool next_shown, int list_height) override;
    void request_decided(const GateDecision& decision) override;
    void download_finished(const DownloadOutcome& outcome) override;
    void service_unreachable(std::string_view base_url) override;

    // The search page.
    void open_search_page();
    void on_search_button();
    void show_search_first_page();
    void show_search_next_page();
    void on_search_box_key(const ui::UiEvent& event);
    void on_search_box_focus(bool gained);
    void on_search_list_right_click(int row, int hit);

    // The song request: a double click on a row of either list asks the music core for the
    // song of that row, with the nickname the edit shows.
    void on_search_row_activated(int row, int hit);
    void on_track_row_activated(int row, int hit);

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
    void on_track_list_right_click(int row, int hit);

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
    ClientMusic& music_;
    SongListFiller search_fill_;
    SongListFiller track_fill_;
    std::unique_ptr<CategoryWindow> category_;
    unsigned square_shown_ = 0;    // each fill of the grid takes the next number
    std::string shown_cover_url_;  // the detail page's cover and avatar last asked for
    std::string shown_avatar_url_;
    int covers_out_ = 0;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel
