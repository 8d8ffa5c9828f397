#pragma once
// The small web calls whose answers the client cuts by position rather than parse: the
// copyright check, the stream URL of a song and the default search word. The fetch functions
// block for the whole exchange: call them on a worker, never on the window thread.

#include <string>
#include <string_view>

namespace quarvel {

// The text between "\"success\":" and ",\"message\":" of a copyright answer: "true", "false",
// or anything else ("" when either is missing).
std::string read_copyright_answer(std::string_view body);
// The text between ",\"url\":\"" and "\",\"br\":" of a stream-URL answer; "" for a song
// without one (its url is null).
std::string read_song_url_answer(std::string_view body);
// The text between "realkeyword\":\"" and "\",\"searchType" of a default-word answer.
std::string read_default_search_word(std::string_view body);

// One GET of the music service: the body, and whether anything came back at all, so a service
// that cannot be reached is told apart from an answer that holds nothing.
struct MusicReply {
    std::string body;
    bool reached = false;
};
MusicReply get_music_reply(const std::string& url);

// Each sets `*reached` (when given) to whether the service answered.
std::string check_song_copyright(std::string_view base_url, std::string_view song_id,
                                 bool* reached = nullptr);
std::string get_song_url(std::string_view base_url, std::string_view song_id,
                         std::string_view bit_rate);
std::string fetch_default_search_word(std::string_view base_url, bool* reached = nullptr);

}  // namespace quarvel
