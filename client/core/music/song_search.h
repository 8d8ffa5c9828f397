#pragma once
// Song search without the window: the search request with its paging, the answer read into
// rows, the default search word, the search box's placeholder behaviour and the Enter key.
// Each request runs on a worker and parses into a document of its own; its answer comes back
// to the window thread as a guarded continuation, and an answer overtaken by a newer search
// is dropped. Window thread only.

#include <string>
#include <string_view>
#include <vector>

#include "client/core/music/song_rows.h"
#include "platform/runtime/continuation.h"

namespace quarvel {

class MusicView;
namespace runtime {
class WorkerPool;
}

inline constexpr int kSearchPageSize = 50;

// The search box's key event searches from page 0 on the release of Enter (message 257, key
// 13) while the box holds text.
inline constexpr int kKeyUpMessage = 257;
inline constexpr int kEnterKey = 13;
bool search_on_key(int message, int key_code, std::string_view box_text);

// The search box shows its last text again when the listener leaves it empty. The default
// word comes some time after the page opened: it never replaces or joins what the listener
// typed meanwhile.
class SearchBoxPlaceholder {
  public:
    // The box gained focus holding `box_text`: that text is kept (the old one dropped) and the
    // box is emptied. Returns the box's new text.
    std::string focus_gained(std::string box_text);
    // The box lost focus holding `box_text`: returns what it shows now (the kept text when it
    // is empty).
    std::string focus_lost(std::string box_text);
    const std::string& kept_text() const { return kept_text_; }
    bool focused() const { return focused_; }

    // The page asked for the default word while the box held `box_text`.
    void default_word_asked(std::string box_text);
    // The default word came while the box holds `box_text`: returns what the box shows now.
    // Outside the box, the word takes the place of the text the box held when it was asked; a
    // text the listener changed since stays. While the listener is in the box, the box stays
    // as it is and the word becomes the text it shows again when left empty.
    std::string default_word_arrived(std::string word, std::string box_text);

  private:
    std::string kept_text_;
    std::string asked_text_;
    bool focused_ = false;
};

class SongSearch {
  public:
    SongSearch(MusicView& view, runtime::WorkerPool& workers, std::string base_url);
    SongSearch(const SongSearch&) = delete;
    SongSearch& operator=(const SongSearch&) = delete;

    void set_base_url(std::string base_url) { base_url_ = std::move(base_url); }

    // Clears the rows and asks for that page of the keyword (an empty keyword is asked too).
    // The page stays set whatever the answer.
    void search_songs(std::string keyword, int page);
    // 搜索, 首页, Enter and the list menus' searches: from page 0.
    void search_first_page(std::string keyword);
    // 下一页: the page after the one shown, without an upper bound.
    void search_next_page(std::string keyword);
    // Each opening of the search page asks for the default word; the view is told
    // (DefaultWord) once it is in: the box then shows default_word(), also "" on failure.
    void fetch_default_word();

    int page_size() const { return kSearchPageSize; }
    int page() const { return page_; }
    const std::vector<SongRow>& rows() const { return rows_; }
    // Null for a row the list does not hold.
    const SongRow* row(int index) const;
    // 首页 and 下一页 show after an answer with at least a full page; a failed answer leaves
    // them as they were.
    bool paging_shown() const { return paging_shown_; }
    // The "暂无搜索结果" hint shows until the first answer that parses.
    bool hint_shown() const { return hint_shown_; }
    bool searching() const { return searching_; }
    const std::string& default_word() const { return default_word_; }

  private:
    MusicView& view_;
    runtime::WorkerPool& workers_;
    std::string base_url_;
    int page_ = 0;
    std::vector<SongRow> rows_;
    bool paging_shown_ = false;
    bool hint_shown_ = true;
    bool searching_ = false;
    std::string default_word_;
    // Each search takes the next number; an answer for an older one is dropped.
    unsigned search_number_ = 0;
    unsigned default_word_number_ = 0;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel
