#pragma once
// A local stand-in for the music web service on 127.0.0.1, for tests and benchmarks. It keeps a
// table of songs and answers every path the programs ask for from that table: song details,
// stream addresses, lyrics, hot and floor comments, the personal radio list, and the audio
// and picture files themselves (with Range support, so a player really decodes what it gets).
//
// Each path is one row of a route table; a test or a later feature adds or replaces rows with
// route() (exact path) or route_prefix(). Answers can be delayed, held until released, or
// replaced by a failure, per path.
//
//   FakeMusicService music;
//   music.add_song({.id = "7", .name = "Song", .artists = {"A"}, .mp3 = bytes});
//   ... the server asks music.base_url() + "/song/url?id=7" ...

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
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
    // Served at /audio/<id>.mp3; empty: the service gives no stream address for the song.
    std::string mp3 = {};
    // Served at /pic/<id>.jpg; empty: no picture address.
    std::string picture = {};
    // Lyric texts as a player shows them, "[mm:ss.xx]line" with real line breaks; the answer
    // carries them JSON-escaped. Empty: none.
    std::string lyric = {};
    std::string translated_lyric = {};
    std::vector<FakeComment> hot_comments = {};
    std::vector<FakeComment> floor_comments = {};  // the replies to the first hot comment
};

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

    // ---- The table of songs ----
    // Adds the song, or replaces the one with its id.
    void add_song(FakeSong song);
    bool has_song(std::string_view id) const;
    // The personal radio list: these song ids (of added songs), on every call.
    void set_radio_list(std::vector<std::string> ids);
    // The addresses the answers give for a song's audio and picture.
    std::string audio_url(std::string_view id) const;
    std::string picture_url(std::string_view id) const;

    // ---- The route table ----
    // Answers for an exact path; replaces a row of the same path.
    void route(std::string path, Route handler);
    // Answers for every path that starts with the prefix (the longest prefix wins).
    void route_prefix(std::string prefix, Route handler);
    // A path answered with this status and no body, until route() gives it a handler again.
    void fail(const std::string& path, int status = 500);

    // ---- A slow service ----
    // Every answer on the path waits this long first (0: no wait).
    void delay(const std::string& path, std::chrono::milliseconds wait);
    // Answers on the path wait until release() (or the end of the service).
    void hold(const std::string& path);
    void release(const std::string& path);
    // Requests on the path now waiting in hold().
    int held_requests(const std::string& path) const;
    // Blocks until that many requests wait on the path, or the limit passes.
    bool wait_held(const std::string& path, int count,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // ---- What was asked ----
    std::vector<FakeRequest> requests(std::string_view path) const;
    std::size_t request_count(std::string_view path) const;
    FakeHttpServer& http() { return http_; }

    // JSON string literal of UTF-8 text, quotes included.
    static std::string json_string(std::string_view text);

  private:
    FakeResponse answer(const FakeRequest& request);
    void install_default_routes();
    FakeResponse song_detail(const FakeRequest& request) const;
    FakeResponse song_url(const FakeRequest& request) const;
    FakeResponse lyric(const FakeRequest& request) const;
    FakeResponse hot_comments(const FakeRequest& request) const;
    FakeResponse floor_comments(const FakeRequest& request) const;
    FakeResponse personal_fm(const FakeRequest& request) const;
    FakeResponse audio_file(const FakeRequest& request) const;
    FakeResponse picture_file(const FakeRequest& request) const;
    std::string song_detail_json(const FakeSong& song) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    std::map<std::string, FakeSong, std::less<>> songs_;
    std::vector<std::string> radio_list_;
    std::map<std::string, Route, std::less<>> routes_;
    std::map<std::string, Route, std::less<>> prefix_routes_;
    std::map<std::string, std::chrono::milliseconds, std::less<>> delays_;
    std::set<std::string, std::less<>> held_;
    std::map<std::string, int, std::less<>> waiting_;
    bool closing_ = false;
    FakeHttpServer http_;  // last: stopped first, while the table still stands
};

}  // namespace quarvel::fakes
