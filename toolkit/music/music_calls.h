#pragma once
// The calls both programs make to the music web service, and one reader for each answer: the
// song's stream address (the listener's own request and the server's, with the account's
// cookie), the album picture, the lyrics, the hot comments with the replies to the first one,
// the personal radio list that feeds the server's random play, the copyright check before a
// request and the search box's default word. The song details are in song_detail.h.
//
// Every call blocks for its whole exchange, so the programs run them on worker threads: they
// take their inputs by value, parse each answer into a document of their own and hand back
// plain values. Answers are read as JSON data, never run as script. A failure (no answer, an
// answer that does not parse) gives empty results; a missing member gives an empty text
// (count 0).

#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace quarvel {

// Where a call goes and with which account: copied into each worker job.
struct MusicCallContext {
    std::string base_url;  // "http://host:port" of the music web service
    std::string cookie;    // the logged-in account's cookie; empty while logged out
};

// ---- The stream address ----

// The address in a stream-address answer ("data[0].url"); "" for a song without one (its url
// is null) and for an answer that does not parse.
std::string read_song_url_answer(std::string_view body);
// The listener's request: a GET of the address with only the id and the bit rate (the callers
// pass "320000"). "" on failure.
std::string get_song_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate);
// The server's request: a POST with the account's cookie first in the query when logged in,
// and a timestamp last. "" on failure.
std::string get_song_stream_url(const MusicCallContext& context, std::string_view song_id,
                                std::string_view bit_rate);

// ---- The album picture ----

// The album picture's bytes: the song's detail, then its picture address (http or https
// only, bounded in time and size). Empty on any failure.
Bytes get_song_picture(const MusicCallContext& context, std::string_view song_id);

// ---- The lyrics ----

// The lyric text as the answer holds it, still JSON-escaped (a line break is backslash and
// n): the translated lyric when the answer has one, else the main lyric; empty when none.
std::string lyrics_from_answer(std::string_view answer);
std::string get_lyrics(const MusicCallContext& context, std::string_view song_id);

// ---- Comments ----

// Comments (parallel lists, same index = same comment); texts are UTF-8.
struct SongComments {
    std::vector<std::string> avatar_urls;
    std::vector<std::string> nicknames;
    std::vector<std::string> contents;
    // Avatar, nickname and content lists all hold something: the first comment can be sent.
    bool has_comment() const {
        return !avatar_urls.empty() && !nicknames.empty() && !contents.empty();
    }
};

// The hot comments of a song, each with its id.
struct HotComments : SongComments {
    std::vector<std::string> comment_ids;  // each as its JSON text
};
HotComments hot_comments_from_answer(std::string_view answer);
HotComments get_hot_comments(const MusicCallContext& context, std::string_view song_id);

// The replies to a comment.
struct FloorComments : SongComments {};
FloorComments floor_comments_from_answer(std::string_view answer);
FloorComments get_floor_comments(const MusicCallContext& context,
                                 std::string_view parent_comment_id, std::string_view song_id);

// ---- The personal radio list ----

// Songs for random play (parallel lists, same index = same song); texts are UTF-8.
struct RandomPool {
    std::vector<std::string> song_ids;
    std::vector<std::string> names;
    std::vector<std::string> artists;
    int count() const { return static_cast<int>(song_ids.size()); }
    bool empty() const { return song_ids.empty(); }
};
RandomPool personal_fm_from_answer(std::string_view answer);
// The personal radio list; an empty pool when it cannot be had.
RandomPool fetch_personal_fm(const MusicCallContext& context);

// ---- The copyright check and the default search word, cut out by position ----

// The text between "\"success\":" and ",\"message\":" of a copyright answer: "true", "false",
// or anything else ("" when either is missing).
std::string read_copyright_answer(std::string_view body);
// The text between "realkeyword\":\"" and "\",\"searchType" of a default-word answer.
std::string read_default_search_word(std::string_view body);

// The two calls with their readers; "" also when the service cannot be reached.
std::string check_song_copyright(std::string_view base_url, std::string_view song_id);
std::string fetch_default_search_word(std::string_view base_url);

}  // namespace quarvel
