#pragma once
// What the server fetches from the music web service to play a song: the album picture, the
// stream address, the lyrics, the hot comments with the replies to the first one, and the
// personal radio list that feeds random play.
//
// Every call blocks for its whole exchange, so playback runs them on worker threads: they take
// their inputs by value, parse each answer into a document of their own and hand back plain
// values. Answers are read as JSON data, never run as script. A failure (no answer, an answer
// that does not parse) gives empty results; a missing member gives an empty text (count 0).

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

// The hot comments of a song (parallel lists, same index = same comment); texts are UTF-8.
struct HotComments {
    std::vector<std::string> avatar_urls;
    std::vector<std::string> nicknames;
    std::vector<std::string> contents;
    std::vector<std::string> comment_ids;  // each as its JSON text
    // Avatar, nickname and content lists all hold something: the first comment can be sent.
    bool has_comment() const {
        return !avatar_urls.empty() && !nicknames.empty() && !contents.empty();
    }
};

// The replies to a comment.
struct FloorComments {
    std::vector<std::string> avatar_urls;
    std::vector<std::string> nicknames;
    std::vector<std::string> contents;
    bool has_comment() const {
        return !avatar_urls.empty() && !nicknames.empty() && !contents.empty();
    }
};

// Songs for random play (parallel lists, same index = same song); texts are UTF-8.
struct RandomPool {
    std::vector<std::string> song_ids;
    std::vector<std::string> names;
    std::vector<std::string> artists;
    int count() const { return static_cast<int>(song_ids.size()); }
    bool empty() const { return song_ids.empty(); }
    void clear();
};

// encodeURIComponent of UTF-8 text: letters, digits and - _ . ! ~ * ' ( ) stay, every other
// byte becomes %XX.
std::string encode_uri_component(std::string_view text);

// The album picture's bytes: the song's detail, then its picture address (http or https
// only, bounded in time and size). Empty on any failure.
Bytes get_song_picture(const MusicCallContext& context, std::string_view song_id);

// The address the song streams from at that bit rate (the callers pass "320000"); the
// account's cookie goes first in the query when logged in. Empty on failure.
std::string get_song_stream_url(const MusicCallContext& context, std::string_view song_id,
                                std::string_view bit_rate);

// The lyric text as the answer holds it, still JSON-escaped (a line break is backslash and
// n): the translated lyric when the answer has one, else the main lyric; empty when none.
std::string get_lyrics(const MusicCallContext& context, std::string_view song_id);
// The same cut out of an answer's text.
std::string lyrics_from_answer(std::string_view answer);

HotComments get_hot_comments(const MusicCallContext& context, std::string_view song_id);
HotComments hot_comments_from_answer(std::string_view answer);

FloorComments get_floor_comments(const MusicCallContext& context,
                                 std::string_view parent_comment_id, std::string_view song_id);
FloorComments floor_comments_from_answer(std::string_view answer);

// The personal radio list; an empty pool when it cannot be had.
RandomPool fetch_personal_fm(const MusicCallContext& context);
RandomPool personal_fm_from_answer(std::string_view answer);

}  // namespace quarvel
