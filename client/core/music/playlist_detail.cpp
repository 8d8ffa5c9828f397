#include "client/core/music/playlist_detail.h"

#include <limits>

#include "base/text/text_encoding.h"
#include "client/core/music/music_view.h"
#include "client/core/music/playlist_square.h"
#include "platform/runtime/worker_pool.h"
#include "toolkit/json/json_document.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {

namespace {

struct DetailAnswer {
    PlaylistHeaderAnswer header;
    SongPage tracks;
    bool reached = false;  // both requests had an answer from the service
};

std::string text_at(const JsonNode& node, std::string_view path) {
    return utf16_to_utf8(node.get_text_utf16(utf8_to_utf16(path)));
}

}  // namespace

std::string playlist_count_line(const PlaylistHeader& header) {
    return "创建人：" + header.creator + "       歌曲数量：" + header.track_count;
}

long long track_count_value(std::string_view text) {
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        if (value > (std::numeric_limits<long long>::max() - 9) / 10) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

PlaylistHeaderAnswer read_playlist_header(std::string_view body) {
    PlaylistHeaderAnswer answer;
    if (body.empty()) return answer;
    JsonDocument document;
    if (!document.parse_utf16(utf8_to_utf16(body))) return answer;
    answer.parsed = true;
    PlaylistHeader& header = answer.header;
    header.name = text_at(document, "playlist.name");
    header.description = text_at(document, "playlist.description");
    header.cover_url = text_at(document, "playlist.coverImgUrl");
    header.avatar_url = text_at(document, "playlist.creator.avatarUrl");
    header.track_count = text_at(document, "playlist.trackCount");
    header.creator = text_at(document, "playlist.creator.nickname");
    return answer;
}

PlaylistDetail::PlaylistDetail(MusicView& view, runtime::WorkerPool& workers, std::string base_url)
    : view_(view), workers_(workers), base_url_(std::move(base_url)) {}

bool PlaylistDetail::open_playlist(const PlaylistSquare& square, int item_index) {
    const SquareItem* item = square.item(item_index);
    if (!item) return false;
    open_playlist(item->id);
    return true;
}

void PlaylistDetail::open_playlist(std::string playlist_id) {
    current_id_ = playlist_id;
    load(std::move(playlist_id), 0, Paging::Open);
}

void PlaylistDetail::load_playlist_detail(std::string playlist_id, int page) {
    load(std::move(playlist_id), page, Paging::Open);
}

void PlaylistDetail::show_first_page() {
    load(current_id_, 0, Paging::First);
}

void PlaylistDetail::show_next_page() {
    load(current_id_, page_ < std::numeric_limits<int>::max() ? page_ + 1 : page_, Paging::Next);
}

void PlaylistDetail::load(std::string playlist_id, int page, Paging paging) {
    page_ = page;
    rows_.clear();
    loading_ = true;
    view_.detail_tracks_changed(rows_);
    const unsigned number = ++load_number_;
    const int size = kTrackPageSize;
    workers_.run(
        lifetime_.token(),
        [detail_url = playlist_detail_url(base_url_, playlist_id),
         tracks_url = playlist_tracks_url(base_url_, playlist_id, size, page), page, size] {
            DetailAnswer answer;
            const MusicReply header = get_music_reply(detail_url);
            answer.header = read_playlist_header(header.body);
            // The tracks are asked for whatever the header's answer was.
            const MusicReply tracks = get_music_reply(tracks_url);
            answer.tracks = read_song_page(tracks.body, kTrackAnswerShape, page, size);
            answer.reached = header.reached && tracks.reached;
            return answer;
        },
        [this, number, paging, playlist_id, base = base_url_](DetailAnswer answer) {
            if (number != load_number_) return;
            loading_ = false;
            if (!answer.reached) view_.service_unreachable(base);
            if (answer.header.parsed) {
                header_ = std::move(answer.header.header);
                header_id_ = playlist_id;
            } else if (header_id_ != playlist_id) {
                // Another playlist's header must not stand over these tracks; while the same
                // playlist pages, its header stays.
                header_ = PlaylistHeader{};
                header_id_.reset();
            }
            const long long count = track_count_value(header_.track_count);
            paging_shown_ = count > kTrackPagingThreshold;
            next_shown_ = paging_shown_;
            if (paging == Paging::Next &&
                static_cast<double>(page_ + 1) * kTrackPageSize - static_cast<double>(count) >
                    0.0000001) {
                next_shown_ = false;
            }
            view_.detail_header_changed(header_, count_line(), has_header());
            view_.detail_paging_changed(paging_shown_, next_shown_, list_height());
            if (answer.tracks.parsed) {
                rows_ = std::move(answer.tracks.rows);
                view_.detail_tracks_changed(rows_);
            }
        });
}

std::string PlaylistDetail::count_line() const {
    return has_header() ? playlist_count_line(header_) : std::string();
}

const SongRow* PlaylistDetail::row(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= rows_.size()) return nullptr;
    return &rows_[static_cast<std::size_t>(index)];
}

int PlaylistDetail::list_height() const {
    return paging_shown_ ? kTrackListHeightWithPaging : kTrackListHeightWithoutPaging;
}

}  // namespace quarvel
