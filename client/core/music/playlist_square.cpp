#include "client/core/music/playlist_square.h"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

#include "base/text/text_encoding.h"
#include "client/core/music/music_view.h"
#include "client/core/music/playlist_categories.h"
#include "platform/runtime/worker_pool.h"
#include "toolkit/json/json_document.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {

namespace {

// What the worker hands back: the parsed answer and whether the service answered at all.
struct SquareReply {
    SquareAnswer answer;
    bool reached = false;
};

}  // namespace

SquareAnswer read_square_answer(std::string_view body, std::string_view array_key) {
    SquareAnswer answer;
    if (body.empty()) return answer;
    JsonDocument document;
    if (!document.parse_utf16(utf8_to_utf16(body))) return answer;
    answer.parsed = true;
    const Bytes array = utf8_to_utf16(array_key);
    const int count = document.get_count_utf16(array);
    if (count <= 0) return answer;
    const Bytes cover = utf8_to_utf16("coverImgUrl");
    const Bytes name = utf8_to_utf16("name");
    const Bytes id = utf8_to_utf16("id");
    answer.items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const JsonNode element = document.get_element_utf16(array, i);
        SquareItem item;
        item.cover_url = utf16_to_utf8(element.get_text_utf16(cover));
        item.name = utf16_to_utf8(element.get_text_utf16(name));
        item.id = utf16_to_utf8(element.get_text_utf16(id));
        answer.items.push_back(std::move(item));
    }
    return answer;
}

PlaylistSquare::PlaylistSquare(MusicView& view, runtime::WorkerPool& workers, std::string base_url)
    : view_(view),
      workers_(workers),
      base_url_(std::move(base_url)),
      category_(kDefaultPlaylistCategory) {}

void PlaylistSquare::load(std::string url, std::string array_key, bool top_lists) {
    items_.clear();
    top_lists_ = top_lists;
    loading_ = true;
    view_.square_items_changed({});
    const unsigned number = ++load_number_;
    workers_.run(
        lifetime_.token(),
        [url = std::move(url), array_key = std::move(array_key)] {
            const MusicReply reply = get_music_reply(url);
            return SquareReply{read_square_answer(reply.body, array_key), reply.reached};
        },
        [this, number, base = base_url_](SquareReply reply) {
            if (number != load_number_) return;
            loading_ = false;
            if (!reply.reached) view_.service_unreachable(base);
            SquareAnswer& answer = reply.answer;
            if (!answer.parsed || answer.items.empty()) return;
            items_ = std::move(answer.items);
            view_.square_items_changed(
                std::span(items_).first(static_cast<std::size_t>(shown_count())));
        });
}

void PlaylistSquare::load_playlist_square(std::string category, int offset) {
    load(playlist_square_url(base_url_, category, offset), "playlists", false);
}

void PlaylistSquare::load_top_lists() {
    load(top_lists_url(base_url_), "list", true);
}

void PlaylistSquare::show_first_page() {
    offset_ = 0;
    load_playlist_square(category_, offset_);
}

void PlaylistSquare::show_next_page() {
    if (offset_ <= std::numeric_limits<int>::max() - kSquarePageSize) offset_ += kSquarePageSize;
    load_playlist_square(category_, offset_);
}

void PlaylistSquare::open_page() {
    if (items_.empty() && !loading_) load_playlist_square(category_, offset_);
}

void PlaylistSquare::pick_category(std::string caption) {
    category_ = std::move(caption);
    view_.square_category_changed(category_);
    offset_ = 0;
    load_playlist_square(category_, 0);
}

int PlaylistSquare::shown_count() const {
    const int count = static_cast<int>(items_.size());
    return top_lists_ ? count : std::min(count, kSquarePageSize);
}

const SquareItem* PlaylistSquare::item(int index) const {
    if (index < 0 || index >= shown_count()) return nullptr;
    return &items_[static_cast<std::size_t>(index)];
}

std::string PlaylistSquare::title_tip(int index) const {
    const SquareItem* shown = item(index);
    return shown ? shown->name : std::string();
}

}  // namespace quarvel
