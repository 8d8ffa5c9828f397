#include "client/forms/client_music_view.h"

#include "client/core/music/list_menu.h"
#include "client/core/music/music_texts.h"
#include "client/core/music/playlist_categories.h"
#include "client/forms/category_window.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_pictures.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pictures.h"

namespace quarvel {

namespace n = main_names;

namespace {

// Cells of the playlist grid: four columns of covers with their titles under them, inside the
// grid's width beside its scroll bar.
constexpr int kGridCellWidth = 168;
constexpr int kGridCellHeight = 196;
constexpr int kTrackListWidth = 674;

// The Windows codes the search box's key rule speaks.
constexpr int kKeyDownMessage = 256;

const std::string& cover_placeholder() {
    static const std::string bytes =
        ui::picture_png(client_pictures::kCover, kCoverSize, kCoverSize);
    return bytes;
}

std::string_view list_name(SongList list) {
    return list == SongList::Tracks ? n::kTrackList : n::kSearchList;
}

}  // namespace

ClientMusicView::ClientMusicView(ClientMainWindow& window, ClientMusic& music)
    : window_(window),
      music_(music),
      search_fill_(window.form(), n::kSearchList),
      track_fill_(window.form(), n::kTrackList) {
    window_.form().icon_list(n::kPlaylistGrid).set_item_size(kGridCellWidth, kGridCellHeight);
    bind_controls();
}

ClientMusicView::~ClientMusicView() {
    lifetime_.renew();
    category_.reset();
}

void ClientMusicView::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    const auto on = [this](auto method) {
        return [this, method](const UiEvent&) { (this->*method)(); };
    };
    const ui::Binding table[] = {
        // The page buttons.
        {n::kNavSearch, EventKind::Click, on(&ClientMusicView::open_search_page)},
        {n::kNavPlaylists, EventKind::Click, on(&ClientMusicView::open_playlist_page)},
        // The search page.
        {n::kSearchButton, EventKind::Click, on(&ClientMusicView::on_search_button)},
        {n::kSearchFirst, EventKind::Click, on(&ClientMusicView::show_search_first_page)},
        {n::kSearchNext, EventKind::Click, on(&ClientMusicView::show_search_next_page)},
        {n::kSearchBox, EventKind::KeyUp, [this](const UiEvent& e) { on_search_box_key(e); }},
        {n::kSearchBox, EventKind::FocusIn, [this](const UiEvent&) { on_search_box_focus(true); }},
        {n::kSearchBox, EventKind::FocusOut,
         [this](const UiEvent&) { on_search_box_focus(false); }},
        {n::kSearchList, EventKind::RightClick,
         [this](const UiEvent& e) { on_search_list_right_click(e.row, e.argument); }},
        {n::kSearchList, EventKind::DoubleClick,
         [this](const UiEvent& e) { on_search_row_activated(e.row, e.argument); }},
        // The playlist square.
        {n::kSquareFirst, EventKind::Click, on(&ClientMusicView::show_playlist_square_first_page)},
        {n::kSquareNext, EventKind::Click, on(&ClientMusicView::show_playlist_square_next_page)},
        {n::kTopLists, EventKind::Click, on(&ClientMusicView::on_top_lists_button)},
        {n::kCategoryLabel, EventKind::Click, on(&ClientMusicView::toggle_category_window)},
        {n::kPlaylistGrid, EventKind::Element,
         [this](const UiEvent& e) {
             if (e.code == ui::kElementClick) open_playlist(e.row);
             if (e.code == ui::kElementEnter) show_playlist_title_tip(e.row);
             if (e.code == ui::kElementLeave) hide_playlist_title_tip();
         }},
        // A playlist's detail page.
        {n::kPlaylistBack, EventKind::Click, on(&ClientMusicView::back_to_playlist_grid)},
        {n::kTrackFirst, EventKind::Click, on(&ClientMusicView::show_playlist_first_page)},
        {n::kTrackNext, EventKind::Click, on(&ClientMusicView::show_playlist_next_page)},
        {n::kTrackList, EventKind::RightClick,
         [this](const UiEvent& e) { on_track_list_right_click(e.row, e.argument); }},
        {n::kTrackList, EventKind::DoubleClick,
         [this](const UiEvent& e) { on_track_row_activated(e.row, e.argument); }},
    };
    window_.form().bind(table);
}

// ---- What the core changed -----------------------------------------------------------------

void ClientMusicView::search_rows_changed(const std::vector<SongRow>& rows) {
    if (rows.empty()) {
        search_fill_.clear();
    } else {
        search_fill_.fill(rows);
    }
}

void ClientMusicView::search_paging_changed(bool paging_shown, bool hint_shown) {
    ui::FormWindow& f = window_.form();
    f.control(n::kSearchFirst).set_visible(paging_shown);
    f.control(n::kSearchNext).set_visible(paging_shown);
    f.control(n::kSearchHint).set_visible(hint_shown);
}

void ClientMusicView::default_word_arrived(std::string_view word) {
    // The word comes a while after the page opened: what the listener typed meanwhile stays.
    ui::Edit box = window_.form().edit(n::kSearchBox);
    const std::string text = box.text();
    const std::string shown = music_.search_box.default_word_arrived(std::string(word), text);
    if (shown != text) box.set_text(shown);
}

void ClientMusicView::square_items_changed(std::span<const SquareItem> items) {
    ui::IconList grid = window_.form().icon_list(n::kPlaylistGrid);
    const unsigned shown = ++square_shown_;
    covers_out_ = 0;
    // One repaint for the page; the covers come in one by one afterwards.
    grid.lock_update(true);
    grid.delete_item(-1);
    for (const SquareItem& item : items)
        grid.insert_item(-1, cover_placeholder(), item.name, kSquareTitleColour);
    grid.lock_update(false);
    ui::close_tip();
    Fetcher& fetcher = *window_.globals().fetcher;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ++covers_out_;
        // A slow cover host holds only its own covers: the fetches run on the helper's
        // workers, a few to a host, and each lands on its item when it comes.
        fetcher.fetch_picture(
            items[i].cover_url, lifetime_.token(),
            [this, shown, item = static_cast<int>(i)](const FetchResult& result) {
                if (shown != square_shown_) return;
                --covers_out_;
                if (!result.ok()) return;  // the placeholder stays
                window_.form().icon_list(n::kPlaylistGrid).set_item_picture(item, result.bytes);
            });
    }
}

void ClientMusicView::square_category_changed(std::string_view category) {
    window_.form().label(n::kCategoryLabel).set_text(category_label_text(category));
}

void ClientMusicView::detail_header_changed(const PlaylistHeader& header,
                                            std::string_view count_line, bool known) {
    ui::FormWindow& f = window_.form();
    f.label(n::kPlaylistName).set_text(header.name);
    f.edit(n::kPlaylistDescription).set_text(header.description);
    f.label(n::kPlaylistCount).set_text(count_line);
    // Paging tells the header again: the same pictures are not fetched twice.
    if (header.cover_url != shown_cover_url_ || !known) {
        shown_cover_url_ = header.cover_url;
        window_.load_picture(n::kPlaylistCover, header.cover_url);
    }
    if (header.avatar_url != shown_avatar_url_ || !known) {
        shown_avatar_url_ = header.avatar_url;
        window_.load_picture(n::kPlaylistCreatorAvatar, header.avatar_url);
    }
}

void ClientMusicView::detail_paging_changed(bool first_shown, bool next_shown, int list_height) {
    ui::FormWindow& f = window_.form();
    f.control(n::kTrackFirst).set_visible(first_shown);
    f.control(n::kTrackNext).set_visible(next_shown);
    f.control(n::kTrackList).resize(kTrackListWidth, list_height);
}

void ClientMusicView::detail_tracks_changed(const std::vector<SongRow>& rows) {
    if (rows.empty()) {
        track_fill_.clear();
    } else {
        track_fill_.fill(rows);
    }
}

// ---- The search page -----------------------------------------------------------------------

std::string ClientMusicView::search_box_text() const {
    return window_.form().edit(n::kSearchBox).text();
}

void ClientMusicView::open_search_page() {
    ui::FormWindow& f = window_.form();
    music_.search_box.default_word_asked(search_box_text());
    music_.search.fetch_default_word();
    if (f.button(n::kNavSearch).selection() == 0) {
        window_.select_page(n::kSearchPage);
        window_.put_side_drawer_closed();
    }
    f.control(n::kEmoticonPanel).set_visible(false);
}

void ClientMusicView::on_search_button() {
    // An empty box searches the empty keyword too.
    music_.search.search_first_page(search_box_text());
}

void ClientMusicView::show_search_first_page() {
    music_.search.search_first_page(search_box_text());
}

void ClientMusicView::show_search_next_page() {
    music_.search.search_next_page(search_box_text());
}

void ClientMusicView::on_search_box_key(const ui::UiEvent& event) {
    const int message = event.kind == ui::EventKind::KeyUp ? kKeyUpMessage : kKeyDownMessage;
    const bool enter = event.argument == ui::kKeyReturn || event.argument == ui::kKeyEnter;
    const std::string text = search_box_text();
    if (search_on_key(message, enter ? kEnterKey : event.argument, text))
        music_.search.search_first_page(text);
}

void ClientMusicView::on_search_box_focus(bool gained) {
    ui::Edit box = window_.form().edit(n::kSearchBox);
    const std::string text = box.text();
    if (gained) {
        box.set_text(music_.search_box.focus_gained(text));
        return;
    }
    const std::string shown = music_.search_box.focus_lost(text);
    if (shown != text) box.set_text(shown);
}

void ClientMusicView::on_search_list_right_click(int row, int hit) {
    if (hit != ui::kHitRow || row < 0) return;
    ui::FormWindow& f = window_.form();
    f.list(n::kSearchList).set_selected_row(row);
    window_.search_list_menu().popup(ui::cursor_position(), &f);
}

// ---- The song request ----------------------------------------------------------------------

void ClientMusicView::on_search_row_activated(int row, int hit) {
    // The nickname of this moment, as the listener sees it in the box.
    if (hit == ui::kHitRow)
        music_.request_song(SongList::Search, row, window_.form().edit(n::kNickname).text());
}

void ClientMusicView::on_track_row_activated(int row, int hit) {
    if (hit == ui::kHitRow)
        music_.request_song(SongList::Tracks, row, window_.form().edit(n::kNickname).text());
}

void ClientMusicView::request_decided(const GateDecision& decision) {
    ui::FormWindow& f = window_.form();
    switch (decision.outcome) {
        case GateOutcome::TooSoon:
            ui::message_box(decision.message_box, {}, ui::kBoxOk, &f);
            break;
        case GateOutcome::Send: {
            const SendNotice notice = send_notice(decision.sent);
            window_.show_toast(notice.success, notice.text);
            break;
        }
        case GateOutcome::Notice:
            window_.show_toast(decision.notice_success, decision.notice);
            break;
        case GateOutcome::Nothing:
            break;
    }
}

// ---- The playlist square and the category window -------------------------------------------

void ClientMusicView::open_playlist_page() {
    ui::FormWindow& f = window_.form();
    if (f.button(n::kNavPlaylists).selection() == 0) {
        window_.select_page(n::kPlaylistPage);
        // Only the first opening fills the grid; later ones show it as it was left.
        music_.square.open_page();
        window_.put_side_drawer_closed();
    }
    f.control(n::kEmoticonPanel).set_visible(false);
}

void ClientMusicView::show_playlist_square_first_page() {
    music_.square.show_first_page();
}

void ClientMusicView::show_playlist_square_next_page() {
    music_.square.show_next_page();
}

void ClientMusicView::on_top_lists_button() {
    music_.square.load_top_lists();
}

void ClientMusicView::toggle_category_window() {
    if (category_ && !category_->closed()) {
        category_->close();
        return;
    }
    category_.reset();
    category_ = std::make_unique<CategoryWindow>(window_.form(), music_.square.category(), *this);
    category_->show();
}

void ClientMusicView::category_picked(const std::string& caption) {
    music_.square.pick_category(caption);
    close_windows();
}

void ClientMusicView::category_close_clicked() {
    close_windows();
}

void ClientMusicView::category_window_closed() {
    // Called from the window's own close, whose handler has not returned yet: the window goes
    // at the next pass, and only if no new one took its place meanwhile.
    runtime::after(0, lifetime_.token(), [this] {
        if (category_ && category_->closed()) category_.reset();
    });
}

void ClientMusicView::show_playlist_title_tip(int item) {
    const std::string title = music_.square.title_tip(item);
    if (!title.empty()) ClientMainWindow::show_tip(title);
}

void ClientMusicView::hide_playlist_title_tip() {
    ui::close_tip();
}

// ---- A playlist's detail page --------------------------------------------------------------

void ClientMusicView::open_playlist(int item) {
    if (!music_.square.item(item)) return;
    window_.form().tabs(n::kPlaylistPages).set_current_page(n::kPlaylistDetailPage);
    music_.detail.open_playlist(music_.square, item);
}

void ClientMusicView::show_playlist_first_page() {
    music_.detail.show_first_page();
}

void ClientMusicView::show_playlist_next_page() {
    music_.detail.show_next_page();
}

void ClientMusicView::back_to_playlist_grid() {
    window_.form().tabs(n::kPlaylistPages).set_current_page(n::kPlaylistGridPage);
}

void ClientMusicView::on_track_list_right_click(int row, int hit) {
    if (hit != ui::kHitRow || row < 0) return;
    ui::FormWindow& f = window_.form();
    f.list(n::kTrackList).set_selected_row(row);
    window_.track_list_menu().popup(ui::cursor_position(), &f);
}

// ---- The list menus and the song download --------------------------------------------------

void ClientMusicView::run_list_menu(ListMenuCommand command, SongList list) {
    ui::FormWindow& f = window_.form();
    if (list == SongList::Tracks && command != ListMenuCommand::Download)
        window_.select_page(n::kSearchPage);
    const int row = f.list(list_name(list)).selected_row();
    if (row < 0) return;
    const ListMenuEffect effect = music_.run_list_menu(command, list, row);
    if (effect.searched) f.edit(n::kSearchBox).set_text(effect.search_box_text);
}

void ClientMusicView::download_finished(const DownloadOutcome& outcome) {
    ui::message_box(outcome.message, {}, ui::kBoxOk, &window_.form());
}

void ClientMusicView::service_unreachable(std::string_view base_url) {
    window_.show_toast(false, kMusicServiceUnreachable);
    if (window_.options().log) {
        window_.options().log(std::string(kMusicServiceUnreachableLog) + std::string(base_url) +
                              "（pz.ini的music_host）");
    }
}

void ClientMusicView::close_windows() {
    if (category_) category_->close();
}

}  // namespace quarvel
