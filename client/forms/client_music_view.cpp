/*
 * Shows what the music core reports on the main window's form. The two song lists go through their
 * SongListFiller, which is cleared rather than filled when a page has no rows. The playlist grid
 * is rebuilt in one locked update, then gets its covers from the window's fetcher, each fetch
 * tagged with a fill number so late answers for an older grid are dropped. The detail page fetches
 * its cover and avatar again only when their URLs change or the header is not known. A request
 * decision becomes a message box, a toast or nothing.
 */
#include "client/forms/client_music_view.h"

#include "client/core/music/music_texts.h"
#include "client/core/music/playlist_categories.h"
#include "client/core/music/request_gate.h"
#include "client/core/music/song_download.h"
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
// Only the track list's height changes with paging; its width stays at this value.
constexpr int kTrackListWidth = 674;

const std::string& cover_placeholder() {
    // Rendered once, on the first call, and shared by every grid item as its picture until its
    // cover arrives.
    static const std::string bytes =
        ui::picture_png(client_pictures::kCover, kCoverSize, kCoverSize);
    return bytes;
}

}  // namespace

ClientMusicView::ClientMusicView(ClientMainWindow& window)
    : window_(window),
      search_fill_(window.form(), n::kSearchList),
      track_fill_(window.form(), n::kTrackList) {
    // Set once here, so each grid item inserted later takes a 168 by 196 cell.
    window_.form().icon_list(n::kPlaylistGrid).set_item_size(kGridCellWidth, kGridCellHeight);
}

ClientMusicView::~ClientMusicView() {
    // Every cover fetch's callback captures this and was given a token from lifetime_, so the
    // token source is renewed before the members go.
    lifetime_.renew();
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
    const std::string shown = search_box_.default_word_arrived(std::string(word), text);
    if (shown != text) box.set_text(shown);
}

void ClientMusicView::square_items_changed(std::span<const SquareItem> items) {
    ui::IconList grid = window_.form().icon_list(n::kPlaylistGrid);
    // Example: a fill numbered 3 has fetches out when fill 4 starts; their callbacks compare 3
    // with 4 and return, so covers_out_ restarts at 0 and counts only this fill's fetches.
    const unsigned shown = ++square_shown_;
    covers_out_ = 0;
    // One repaint for the page; the covers come in one by one afterwards.
    grid.lock_update(true);
    grid.delete_item(-1);
    for (const SquareItem& item : items)
        grid.insert_item(-1, cover_placeholder(), item.name, kSquareTitleColour);
    grid.lock_update(false);
    // Any tip shown over the old items is closed with them.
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
                // Counted as in whether or not the fetch succeeded.
                --covers_out_;
                if (!result.ok()) return;  // the placeholder stays
                // The index i matches the item's place because the items were inserted in the same
                // order.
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

// ---- Outcomes ------------------------------------------------------------------------------

void ClientMusicView::request_decided(const GateDecision& decision) {
    ui::FormWindow& f = window_.form();
    // TooSoon blocks in a message box over the form; Send turns what was sent into a toast through
    // send_notice; Notice shows the decision's own text; Nothing shows nothing.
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

void ClientMusicView::download_finished(const DownloadOutcome& outcome) {
    ui::message_box(outcome.message, {}, ui::kBoxOk, &window_.form());
}

void ClientMusicView::service_unreachable(std::string_view base_url) {
    window_.show_toast(false, kMusicServiceUnreachable);
    // The log line, the unreachable text followed by base_url and a hint at the config key, goes
    // out only when a log callback is set.
    if (window_.options().log) {
        window_.options().log(std::string(kMusicServiceUnreachableLog) + std::string(base_url) +
                              "（pz.ini的music_host）");
    }
}

}  // namespace quarvel
