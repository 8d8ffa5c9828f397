#pragma once
// A stand-in for the music web service's paths that the client's search, request checks,
// playlists and song download use, on one FakeHttpServer on 127.0.0.1. Its answers come from
// tables the test fills (songs, search results, playlists, categories, top lists) and keep the
// member order the client cuts text from by position: "realkeyword" right before
// "searchType", "success" right before "message", "url" right before "br".
//
// Offsets: the search and the track list read `offset` as a page number (offset × limit songs
// are skipped), as the client asks; the playlist square reads it as playlists skipped.
// Song files are served at /files/<id>.mp3, each with an optional fault.

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/fake_http_server.h"

namespace quarvel::fakes {

struct FakeSong {
    std::string id;  // decimal
    std::string name;
    std::vector<std::string> artists;
    std::string album;
    // The copyright answer's "success": "true", "false", any other JSON value, or "" for an
    // answer without the member.
    std::string copyright = "true";
    bool has_url = true;  // false: the stream URL is null (a member's song)
    std::string file;     // the bytes of /files/<id>.mp3
};

struct FakePlaylist {
    std::string id;
    std::string name;
    std::string description;
    std::string cover_url;
    std::string creator;
    std::string avatar_url;
    std::vector<std::string> categories;  // "全部" matches every playlist
    std::vector<std::string> track_ids;
    // The trackCount member as JSON text; the number of track ids when not set.
    std::optional<std::string> track_count;
};

// What a path answers instead of its table's answer.
enum class PathFault {
    None,
    Drop,         // the connection is closed without an answer
    NotJson,      // 200 with an HTML page
    ServerError,  // 500 with an empty body
};

// What a song file's request gets.
enum class FileFault {
    None,
    NotFound,       // 404
    ShortBody,      // 200 announcing more bytes than it sends, then the connection closes
    CutConnection,  // the connection is closed before any answer
};

// Form decoding of a query value: %XX and "+" as a blank.
std::string form_decode(std::string_view text);

class FakeMusicClientPaths {
  public:
    FakeMusicClientPaths();
    ~FakeMusicClientPaths();
    FakeMusicClientPaths(const FakeMusicClientPaths&) = delete;
    FakeMusicClientPaths& operator=(const FakeMusicClientPaths&) = delete;

    bool ok() const { return server_.ok(); }
    std::string base_url() const { return server_.base_url(); }
    FakeHttpServer& server() { return server_; }

    void add_song(FakeSong song);
    // `count` songs with ids first_id, first_id + 1, ... named "<prefix> n" (n from 1), each
    // with one artist "歌手n" and album "专辑n"; returns their ids.
    std::vector<std::string> add_numbered_songs(long long first_id, int count,
                                                std::string_view prefix);
    // The songs a keyword finds, in order (the keyword as the listener typed it).
    void set_search_results(std::string keyword, std::vector<std::string> song_ids);
    void set_default_word(std::string word);
    void add_playlist(FakePlaylist playlist);
    void set_top_lists(std::vector<std::string> playlist_ids);
    void set_fault(std::string path, PathFault fault);
    void set_file_fault(std::string song_id, FileFault fault);
    // Answers of the path whose raw query holds `query_part` wait this long first.
    void set_delay(std::string path, std::chrono::milliseconds delay, std::string query_part = {});
    // The stream URL of a song: base_url() + "/files/<id>.mp3".
    std::string file_url(std::string_view song_id) const;

    // The requests to one path (query ignored), in arrival order.
    std::vector<FakeRequest> requests_to(std::string_view path) const;

    // The answers' JSON, built the way the paths build them (for benchmarks and checks).
    std::string search_answer(const std::vector<std::string>& song_ids) const;
    std::string tracks_answer(const std::vector<std::string>& song_ids) const;

  private:
    struct Route;
    static const std::vector<Route>& routes();

    FakeResponse answer(const FakeRequest& request);
    FakeResponse answer_undelayed(const FakeRequest& request);
    FakeResponse answer_search(const FakeRequest& request);
    FakeResponse answer_default_word(const FakeRequest& request);
    FakeResponse answer_copyright(const FakeRequest& request);
    FakeResponse answer_song_url(const FakeRequest& request);
    FakeResponse answer_square(const FakeRequest& request);
    FakeResponse answer_top_lists(const FakeRequest& request);
    FakeResponse answer_detail(const FakeRequest& request);
    FakeResponse answer_tracks(const FakeRequest& request);
    FakeResponse answer_file(const FakeRequest& request);

    std::string song_json_locked(const FakeSong& song, bool track_shape) const;
    std::string songs_json_locked(const std::vector<std::string>& ids, bool track_shape) const;
    std::string playlist_summary_locked(const FakePlaylist& playlist) const;

    FakeHttpServer server_;
    mutable std::mutex mutex_;
    std::map<std::string, FakeSong> songs_;
    std::map<std::string, std::vector<std::string>> search_results_;
    std::string default_word_ = "默认搜索词";
    std::vector<FakePlaylist> playlists_;
    std::vector<std::string> top_lists_;
    std::map<std::string, PathFault> faults_;
    std::map<std::string, FileFault> file_faults_;
    struct Delay {
        std::string path;
        std::string query_part;
        std::chrono::milliseconds delay;
    };
    std::vector<Delay> delays_;
};

}  // namespace quarvel::fakes
