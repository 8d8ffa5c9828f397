#pragma once
// The playlist square without the window: one page of 16 hot playlists of a category, or the
// service's top lists, as the grid shows them (cover address, name, id), with the square's
// paging and category. Covers are addresses only: the window fetches them through the bounded
// fetch helper. Each load runs on a worker and parses into a document of its own; a load
// overtaken by a newer one is dropped. Window thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/continuation.h"

namespace quarvel {

class MusicView;
namespace runtime {
class WorkerPool;
}

inline constexpr int kSquarePageSize = 16;
inline constexpr int kCoverSize = 160;                           // grid pictures, square
inline constexpr std::uint32_t kSquareTitleColour = 0xFFCACACA;  // ARGB
inline constexpr int kTitleTipMs = 3000;

// One playlist as received; a value the answer lacks gives "". Texts are UTF-8.
struct SquareItem {
    std::string cover_url;
    std::string name;
    std::string id;
    bool operator==(const SquareItem&) const = default;
};

struct SquareAnswer {
    bool parsed = false;
    std::vector<SquareItem> items;
};
// Parses the UTF-8 answer into a document of its own and reads the array `array_key`
// ("playlists" for the square, "list" for the top lists).
SquareAnswer read_square_answer(std::string_view body, std::string_view array_key);

class PlaylistSquare {
  public:
    PlaylistSquare(MusicView& view, runtime::WorkerPool& workers, std::string base_url);
    PlaylistSquare(const PlaylistSquare&) = delete;
    PlaylistSquare& operator=(const PlaylistSquare&) = delete;

    void set_base_url(std::string base_url) { base_url_ = std::move(base_url); }

    // Empties the grid and asks for one square page of the category from that offset.
    void load_playlist_square(std::string category, int offset);
    // Empties the grid and asks for the top lists; category and offset stay as they are.
    void load_top_lists();

    // 首页: offset 0 of the current category.
    void show_first_page();
    // 下一页: the offset moves on by 16, without an upper bound.
    void show_next_page();
    // The playlist page opens (its button was not checked): the grid loads only while empty.
    void open_page();
    // A category button: the category and offset 0; the label shows category_label_text().
    // The window closes the category window.
    void pick_category(std::string caption);

    const std::string& category() const { return category_; }
    int offset() const { return offset_; }
    // Every playlist the last answer held; the grid item index is the index here.
    const std::vector<SquareItem>& items() const { return items_; }
    // The grid shows the first 16 of a square answer and every top list.
    int shown_count() const;
    // Null for an index the grid does not show.
    const SquareItem* item(int index) const;
    // The hover tip over a grid item: its title ("" for an index not shown).
    std::string title_tip(int index) const;
    bool loading() const { return loading_; }
    bool showing_top_lists() const { return top_lists_; }

  private:
    void load(std::string url, std::string array_key, bool top_lists);

    MusicView& view_;
    runtime::WorkerPool& workers_;
    std::string base_url_;
    std::string category_;
    int offset_ = 0;
    std::vector<SquareItem> items_;
    bool top_lists_ = false;
    bool loading_ = false;
    unsigned load_number_ = 0;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel
