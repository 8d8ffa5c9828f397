#pragma once
// A local stand-in for the music web service on 127.0.0.1, for tests, benchmarks and trying the
// programs by hand. It keeps tables the test fills (songs, search results, playlists, top lists)
// and answers every path the server and the client ask for from them: song details, stream
// addresses, lyrics, hot and floor comments and the personal radio list (the server); search,
// the default search word, the copyright check, the playlist square, top lists, playlist detail
// and tracks (the client); and the audio and picture files themselves (with Range support, so a
// player really decodes what it gets).
//
// The answers keep the member order the client cuts text from by position: "realkeyword" right
// before "searchType", "success" right before "message", "url" right before "br".
//
// Offsets: the search and the track list read `offset` as a page number (offset × limit songs
// are skipped), as the client asks; the playlist square reads it as playlists skipped.
//
// Each path is one row of a route table; a test adds or replaces rows with route() (exact path)
// or route_prefix(). Answers can be delayed, held until released, or replaced by a fault, per
// path.
//
//   FakeMusicService music;
//   music.add_song({.id = "7", .name = "Song", .artists = {"A"}, .mp3 = bytes});
//   ... the server asks music.base_url() + "/song/url?id=7" ...

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/fake_http_server.h"

namespace quarvel::fakes {

struct FakeComment {
    std::string nickname = {};
    std::string avatar_url = {};
    std::string content = {};
    std::string comment_id = "1";  // JSON text: a number, or a quoted string
};

struct FakeSong {
    std::string id = {};  // decimal text
    std::string name = {};
    std::vector<std::string> artists = {};
    std::string album = "Album";
    // Served at /audio/<id>.mp3; empty: the service gives no stream address for the song (its
    // url is null, as for a song only members may play).
    std::string mp3 = {};
    // Served at /pic/<id>.jpg; empty: no picture address.
    std::string picture = {};
    // Lyric texts as a player shows them, "[mm:ss.xx]line" with real line breaks; the answer
    // carries them JSON-escaped. Empty: none.
    std::string lyric = {};
    std::string translated_lyric = {};
    std::vector<FakeComment> hot_comments = {};
    std::vector<FakeComment> floor_comments = {};  // the replies to the first hot comment
    // The copyright answer's "success": "true", "false", any other JSON value, or "" for an
    // answer without the member.
    std::string copyright = "true";
    // The song's length in milliseconds, the detail's "dt"; 0 leaves the member out.
    std::int64_t length_ms = 0;
    // The audio file is sent again and again, never ending (a service that keeps sending
    // bytes), without a size.
    bool endless = false;
    // The audio file's server answers "Range" requests; false: it sends the whole file (or
    // the endless run from its start) whatever is asked.
    bool ranges = true;
};

struct FakePlaylist {
    std::string id = {};  // decimal text
    std::string name = {};
    std::string description = {};
    std::string cover_url = {};
    std::string creator = {};
    std::string avatar_url = {};
    std::vector<std::string> categories = {};  // "全部" matches every playlist
    std::vector<std::string> track_ids = {};
    // The trackCount member as JSON text; the number of track ids when not set.
    std::optional<std::string> track_count = {};
};

// What a path answers instead of its table's answer.
enum class PathFault {
    None,
    Drop,         // the connection is closed without an answer
    NotJson,      // 200 with an HTML page
    ServerError,  // 500 with an empty body
};

// What a request for a song's audio file gets.
enum class FileFault {
    None,
    NotFound,       // 404
    ShortBody,      // 200 announcing more bytes than it sends, then the connection closes
    CutConnection,  // the connection is closed before any answer
};

// Form decoding of a query value: %XX and "+" as a blank.
std::string form_decode(std::string_view text);

class FakeMusicService {
  public:
    using Route = std::function<FakeResponse(const FakeRequest&)>;

    FakeMusicService();
    // Releases every held answer, then stops the server.
    ~FakeMusicService();
    FakeMusicService(const FakeMusicService&) = delete;
    FakeMusicService& operator=(const FakeMusicService&) = delete;

    bool ok() const { return http_.ok(); }
    std::uint16_t port() const { return http_.port(); }
    std::string host() const { return "127.0.0.1"; }
    // "http://127.0.0.1:PORT"
    std::string base_url() const { return http_.base_url(); }
    std::string url(std::string_view path_and_query) const { return http_.url(path_and_query); }

    // ---- The tables ----
    // Adds the song, or replaces the one with its id.
    void add_song(FakeSong song);
    bool has_song(std::string_view id) const;
    // `count` songs with ids first_id, first_id + 1, ... named "<prefix> n" (n from 1), each
    // with one artist "歌手n", album "专辑n" and a few bytes of audio; returns their ids.
    std::vector<std::string> add_numbered_songs(long long first_id, int count,
                                                std::string_view prefix);
    // The personal radio list: these song ids (of added songs), on every call.
    void set_radio_list(std::vector<std::string> ids);
    // The songs a keyword finds, in order (the keyword as the listener typed it).
    void set_search_results(std::string keyword, std::vector<std::string> song_ids);
    void set_default_word(std::string word);
    // Adds the playlist, or replaces the one with its id.
    void add_playlist(FakePlaylist playlist);
    void set_top_lists(std::vector<std::string> playlist_ids);
    // The addresses the answers give for a song's audio and picture.
    std::string audio_url(std::string_view id) const;
    std::string picture_url(std::string_view id) const;

    // ---- The route table ----
    // Answers for an exact path; replaces a row of the same path.
    void route(std::string path, Route handler);
    // Answers for every path that starts with the prefix (the longest prefix wins).
    void route_prefix(std::string prefix, Route handler);
    // The handler route() gave the exact path (the table's own at first); empty when none.
    // A new route can hand the requests it does not change to it.
    Route route_of(const std::string& path) const;
    // A path answered with this status and no body, until route() gives it a handler again.
    void fail(const std::string& path, int status = 500);
    // A fault laid over a path's answer (None lifts it).
    void set_fault(std::string path, PathFault fault);
    // A fault of one song's audio file (None lifts it).
    void set_file_fault(std::string song_id, FileFault fault);
    // The path's answers grow to `bytes` with blanks after their body, which JSON and the
    // answers cut by position both ignore; 0 lifts it. An oversized answer of any shape.
    void pad(std::string path, std::size_t bytes);

    // ---- A slow service ----
    // Answers on the path whose raw query holds `query_part` (every answer on the path for
    // "") wait this long first; 0 lifts the wait.
    void delay(const std::string& path, std::chrono::milliseconds wait,
               const std::string& query_part = {});
    // Answers on the path wait until release() (or the end of the service).
    void hold(const std::string& path);
    void release(const std::string& path);
    // Requests on the path now waiting in hold().
    int held_requests(const std::string& path) const;
    // Blocks until that many requests wait on the path, or the limit passes.
    bool wait_held(const std::string& path, int count,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // ---- What was asked ----
    // The requests to one path (query ignored), in arrival order.
    std::vector<FakeRequest> requests(std::string_view path) const;
    std::size_t request_count(std::string_view path) const;
    FakeHttpServer& http() { return http_; }

    // ---- The answers' JSON, built the way the paths build them (for benchmarks) ----
    std::string search_answer(const std::vector<std::string>& song_ids) const;
    // Track records as whole as the service's (about 1.1 KB a track with its privilege).
    std::string tracks_answer(const std::vector<std::string>& song_ids) const;

    // JSON string literal of UTF-8 text, quotes included.
    static std::string json_string(std::string_view text);

  private:
    struct Delay {
        std::string path;
        std::string query_part;
        std::chrono::milliseconds wait;
    };

    FakeResponse answer(const FakeRequest& request);
    std::optional<FakeResponse> fault_answer(const FakeRequest& request) const;
    void install_default_routes();

    // Server paths.
    FakeResponse song_detail(const FakeRequest& request) const;
    FakeResponse song_url(const FakeRequest& request) const;
    FakeResponse lyric(const FakeRequest& request) const;
    FakeResponse hot_comments(const FakeRequest& request) const;
    FakeResponse floor_comments(const FakeRequest& request) const;
    FakeResponse personal_fm(const FakeRequest& request) const;
    // Client paths.
    FakeResponse search(const FakeRequest& request) const;
    FakeResponse default_word(const FakeRequest& request) const;
    FakeResponse copyright(const FakeRequest& request) const;
    FakeResponse square(const FakeRequest& request) const;
    FakeResponse top_lists(const FakeRequest& request) const;
    FakeResponse playlist_detail(const FakeRequest& request) const;
    FakeResponse playlist_tracks(const FakeRequest& request) const;
    // Files.
    FakeResponse audio_file(const FakeRequest& request) const;
    FakeResponse picture_file(const FakeRequest& request) const;

    std::string song_detail_json(const FakeSong& song) const;
    std::string song_json_locked(const FakeSong& song, bool track_shape) const;
    std::string track_json(const FakeSong& song) const;
    static std::string privilege_json(const FakeSong& song);
    std::string songs_json_locked(const std::vector<std::string>& ids, bool track_shape) const;
    // {"songs":[track records],"privileges":[one for each],"code":200}
    std::string tracks_json_locked(const std::vector<std::string>& ids) const;
    std::string playlist_summary_locked(const FakePlaylist& playlist) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    std::map<std::string, FakeSong, std::less<>> songs_;
    std::vector<std::string> radio_list_;
    std::map<std::string, std::vector<std::string>, std::less<>> search_results_;
    std::string default_word_ = "默认搜索词";
    std::vector<FakePlaylist> playlists_;
    std::vector<std::string> top_lists_;
    std::map<std::string, Route, std::less<>> routes_;
    std::map<std::string, Route, std::less<>> prefix_routes_;
    std::map<std::string, PathFault, std::less<>> faults_;
    std::map<std::string, FileFault, std::less<>> file_faults_;
    std::map<std::string, std::size_t, std::less<>> padding_;
    std::vector<Delay> delays_;
    std::set<std::string, std::less<>> held_;
    std::map<std::string, int, std::less<>> waiting_;
    bool closing_ = false;
    FakeHttpServer http_;  // last: stopped first, while the tables still stand
};

}  // namespace quarvel::fakes
