#include "client/core/music/song_search.h"

#include <limits>
#include <utility>

#include "client/core/music/music_view.h"
#include "platform/runtime/worker_pool.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_calls.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {

namespace {

// What a worker hands back: the parsed answer and whether the service answered at all.
struct SearchAnswer {
    SongPage page;
    bool reached = false;
};
struct DefaultWordAnswer {
    std::string word;
    bool reached = false;
};

}  // namespace

bool search_on_key(int message, int key_code, std::string_view box_text) {
    return message == kKeyUpMessage && key_code == kEnterKey && !box_text.empty();
}

std::string SearchBoxPlaceholder::focus_gained(std::string box_text) {
    focused_ = true;
    kept_text_ = std::move(box_text);
    return {};
}

std::string SearchBoxPlaceholder::focus_lost(std::string box_text) {
    focused_ = false;
    return box_text.empty() ? kept_text_ : box_text;
}

void SearchBoxPlaceholder::default_word_asked(std::string box_text) {
    asked_text_ = std::move(box_text);
}

std::string SearchBoxPlaceholder::default_word_arrived(std::string word, std::string box_text) {
    if (focused_) {
        kept_text_ = std::move(word);
        return box_text;
    }
    return box_text == asked_text_ ? word : box_text;
}

SongSearch::SongSearch(MusicView& view, runtime::WorkerPool& workers, std::string base_url)
    : view_(view), workers_(workers), base_url_(std::move(base_url)) {}

const SongRow* SongSearch::row(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return nullptr;
    return &rows_[static_cast<std::size_t>(index)];
}

void SongSearch::search_songs(std::string keyword, int page) {
    page_ = page;
    rows_.clear();
    searching_ = true;
    view_.search_rows_changed(rows_);
    const unsigned number = ++search_number_;
    const int size = kSearchPageSize;
    workers_.run(
        lifetime_.token(),
        [url = search_url(base_url_, keyword, size, page), page, size] {
            const MusicReply reply = get_music_reply(url);
            return SearchAnswer{read_song_page(reply.body, kSearchAnswerShape, page, size),
                                reply.reached};
        },
        [this, number, base = base_url_](SearchAnswer answer) {
            if (number != search_number_) return;
            searching_ = false;
            if (!answer.reached) view_.service_unreachable(base);
            if (!answer.page.parsed) return;
            rows_ = std::move(answer.page.rows);
            hint_shown_ = false;
            paging_shown_ = static_cast<int>(rows_.size()) >= kSearchPageSize;
            view_.search_rows_changed(rows_);
            view_.search_paging_changed(paging_shown_, hint_shown_);
        });
}

void SongSearch::search_first_page(std::string keyword) {
    search_songs(std::move(keyword), 0);
}

void SongSearch::search_next_page(std::string keyword) {
    // No upper bound but the int's: the button hides after a short page anyway.
    search_songs(std::move(keyword), page_ < std::numeric_limits<int>::max() ? page_ + 1 : page_);
}

void SongSearch::fetch_default_word() {
    const unsigned number = ++default_word_number_;
    workers_.run(
        lifetime_.token(),
        [base = base_url_] {
            const MusicReply reply = get_music_reply(default_search_word_url(base));
            return DefaultWordAnswer{read_default_search_word(reply.body), reply.reached};
        },
        [this, number, base = base_url_](DefaultWordAnswer answer) {
            if (number != default_word_number_) return;
            default_word_ = std::move(answer.word);
            view_.default_word_arrived(default_word_);
            if (!answer.reached) view_.service_unreachable(base);
        });
}

}  // namespace quarvel
