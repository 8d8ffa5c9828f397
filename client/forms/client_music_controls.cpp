#include "client/forms/client_music_controls.h"

#include <string_view>

#include "client/core/music/client_music.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_music_view.h"
#include "platform/ui/hover_tip.h"

namespace quarvel {

namespace n = main_names;

namespace {

// The Windows codes the search box's key rule speaks.
constexpr int kKeyDownMessage = 256;

std::string_view list_name(SongList list) {
    return list == SongList::Tracks ? n::kTrackList : n::kSearchList;
}

}  // namespace

ClientMusicControls::ClientMusicControls(ClientMainWindow& window, ClientMusicView& view,
                                         ClientMusic& music)
    : window_(window), view_(view), music_(music) {
    bind_controls();
}

ClientMusicControls::~ClientMusicControls() {
    lifetime_.renew();
    category_.reset();
}

void ClientMusicControls::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    const auto on = [this](auto method) {
        return [this, method](const UiEvent&) { (this->*method)(); };
    };
    const ui::Binding table[] = {
        // The page buttons.
        {n::kNavSearch, EventKind::Click, on(&ClientMusicControls::open_search_page)},
        {n::kNavPlaylists, EventKind::Click, on(&ClientMusicControls::open_playlist_page)},
        // The search page.
        {n::kSearchButton, EventKind::Click, on(&ClientMusicControls::on_search_button)},
        {n::kSearchFirst, EventKind::Click, on(&ClientMusicControls::show_search_first_page)},
        {n::kSearchNext, EventKind::Click, on(&ClientMusicControls::show_search_next_page)},
        {n::kSearchBox, EventKind::KeyUp, [this](const UiEvent& e) { on_search_box_key(e); }},
        {n::kSearchBox, EventKind::FocusIn, [this](const UiEvent&) { on_search_box_focus(true); }},
        {n::kSearchBox, EventKind::FocusOut,
         [this](const UiEvent&) { on_search_box_focus(false); }},
        {n::kSearchList, EventKind::RightClick,
         [this](const UiEvent& e) { on_list_right_click(SongList::Search, e.row, e.argument); }},
        {n::kSearchList, EventKind::DoubleClick,
         [this](const UiEvent& e) { on_row_activated(SongList::Search, e.row, e.argument); }},
        // The playlist square.
        {n::kSquareFirst, EventKind::Click,
         on(&ClientMusicControls::show_playlist_square_first_page)},
        {n::kSquareNext, EventKind::Click,
         on(&ClientMusicControls::show_playlist_square_next_page)},
        {n::kTopLists, EventKind::Click, on(&ClientMusicControls::on_top_lists_button)},
        {n::kCategoryLabel, EventKind::Click, on(&ClientMusicControls::toggle_category_window)},
        {n::kPlaylistGrid, EventKind::Element,
         [this](const UiEvent& e) {
             if (e.code == ui::kElementClick) open_playlist(e.row);
             if (e.code == ui::kElementEnter) show_playlist_title_tip(e.row);
             if (e.code == ui::kElementLeave) hide_playlist_title_tip();
         }},
        // A playlist's detail page.
        {n::kPlaylistBack, EventKind::Click, on(&ClientMusicControls::back_to_playlist_grid)},
        {n::kTrackFirst, EventKind::Click, on(&ClientMusicControls::show_playlist_first_page)},
        {n::kTrackNext, EventKind::Click, on(&ClientMusicControls::show_playlist_next_page)},
        {n::kTrackList, EventKind::RightClick,
         [this](const UiEvent& e) { on_list_right_click(SongList::Tracks, e.row, e.argument); }},
        {n::kTrackList, EventKind::DoubleClick,
         [this](const UiEvent& e) { on_row_activated(SongList::Tracks, e.row, e.argument); }},
    };
    window_.form().bind(table);
}

// ---- The search page -----------------------------------------------------------------------

std::string ClientMusicControls::search_box_text() const {
    return window_.form().edit(n::kSearchBox).text();
}

void ClientMusicControls::open_search_page() {
    ui::FormWindow& f = window_.form();
    view_.search_box().default_word_asked(search_box_text());
    music_.search.fetch_default_word();
    if (f.button(n::kNavSearch).selection() == 0) {
        window_.select_page(n::kSearchPage);
        window_.put_side_drawer_closed();
    }
    f.control(n::kEmoticonPanel).set_visible(false);
}

void ClientMusicControls::on_search_button() {
    // An empty box searches the empty keyword too.
    music_.search.search_first_page(search_box_text());
}

void ClientMusicControls::show_search_first_page() {
    music_.search.search_first_page(search_box_text());
}

void ClientMusicControls::show_search_next_page() {
    music_.search.search_next_page(search_box_text());
}

void ClientMusicControls::on_search_box_key(const ui::UiEvent& event) {
    const int message = event.kind == ui::EventKind::KeyUp ? kKeyUpMessage : kKeyDownMessage;
    const bool enter = event.argument == ui::kKeyReturn || event.argument == ui::kKeyEnter;
    const std::string text = search_box_text();
    if (search_on_key(message, enter ? kEnterKey : event.argument, text))
        music_.search.search_first_page(text);
}

void ClientMusicControls::on_search_box_focus(bool gained) {
    ui::Edit box = window_.form().edit(n::kSearchBox);
    const std::string text = box.text();
    if (gained) {
        box.set_text(view_.search_box().focus_gained(text));
        return;
    }
    const std::string shown = view_.search_box().focus_lost(text);
    if (shown != text) box.set_text(shown);
}

// ---- The song lists ------------------------------------------------------------------------

void ClientMusicControls::on_list_right_click(SongList list, int row, int hit) {
    if (hit != ui::kHitRow || row < 0) return;
    ui::FormWindow& f = window_.form();
    f.list(list_name(list)).set_selected_row(row);
    ui::PopupMenu& menu =
        list == SongList::Tracks ? window_.track_list_menu() : window_.search_list_menu();
    menu.popup(ui::cursor_position(), &f);
}

void ClientMusicControls::on_row_activated(SongList list, int row, int hit) {
    // The nickname of this moment, as the listener sees it in the box.
    if (hit == ui::kHitRow)
        music_.request_song(list, row, window_.form().edit(n::kNickname).text());
}

// ---- The playlist square and the category window -------------------------------------------

void ClientMusicControls::open_playlist_page() {
    ui::FormWindow& f = window_.form();
    if (f.button(n::kNavPlaylists).selection() == 0) {
        window_.select_page(n::kPlaylistPage);
        // Only the first opening fills the grid; later ones show it as it was left.
        music_.square.open_page();
        window_.put_side_drawer_closed();
    }
    f.control(n::kEmoticonPanel).set_visible(false);
}

void ClientMusicControls::show_playlist_square_first_page() {
    music_.square.show_first_page();
}

void ClientMusicControls::show_playlist_square_next_page() {
    music_.square.show_next_page();
}

void ClientMusicControls::on_top_lists_button() {
    music_.square.load_top_lists();
}

void ClientMusicControls::toggle_category_window() {
    if (category_ && !category_->closed()) {
        category_->close();
        return;
    }
    category_.reset();
    category_ = std::make_unique<CategoryWindow>(window_.form(), music_.square.category(), *this);
    category_->show();
}

void ClientMusicControls::category_picked(const std::string& caption) {
    music_.square.pick_category(caption);
    close_windows();
}

void ClientMusicControls::category_close_clicked() {
    close_windows();
}

void ClientMusicControls::category_window_closed() {
    // Called from the window's own close, whose handler has not returned yet: the window goes
    // at the next pass, and only if no new one took its place meanwhile.
    runtime::after(0, lifetime_.token(), [this] {
        if (category_ && category_->closed()) category_.reset();
    });
}

void ClientMusicControls::show_playlist_title_tip(int item) {
    const std::string title = music_.square.title_tip(item);
    if (!title.empty()) ClientMainWindow::show_tip(title);
}

void ClientMusicControls::hide_playlist_title_tip() {
    ui::close_tip();
}

// ---- A playlist's detail page --------------------------------------------------------------

void ClientMusicControls::open_playlist(int item) {
    if (!music_.square.item(item)) return;
    window_.form().tabs(n::kPlaylistPages).set_current_page(n::kPlaylistDetailPage);
    music_.detail.open_playlist(music_.square, item);
}

void ClientMusicControls::show_playlist_first_page() {
    music_.detail.show_first_page();
}

void ClientMusicControls::show_playlist_next_page() {
    music_.detail.show_next_page();
}

void ClientMusicControls::back_to_playlist_grid() {
    window_.form().tabs(n::kPlaylistPages).set_current_page(n::kPlaylistGridPage);
}

// ---- The list menus ------------------------------------------------------------------------

void ClientMusicControls::run_list_menu(ListMenuCommand command, SongList list) {
    ui::FormWindow& f = window_.form();
    if (list == SongList::Tracks && command != ListMenuCommand::Download)
        window_.select_page(n::kSearchPage);
    const int row = f.list(list_name(list)).selected_row();
    if (row < 0) return;
    const ListMenuEffect effect = music_.run_list_menu(command, list, row);
    if (effect.searched) f.edit(n::kSearchBox).set_text(effect.search_box_text);
}

void ClientMusicControls::close_windows() {
    if (category_) category_->close();
}

}  // namespace quarvel
