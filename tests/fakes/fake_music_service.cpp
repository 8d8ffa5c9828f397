#include "tests/fakes/fake_music_service.h"

#include <cstdio>
#include <thread>
#include <utility>

namespace quarvel::fakes {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

FakeResponse json(std::string body) {
    return FakeResponse::text(std::move(body), kJson);
}

std::string comment_json(const FakeComment& c) {
    return R"({"user":{"nickname":)" + FakeMusicService::json_string(c.nickname) +
           R"(,"avatarUrl":)" + FakeMusicService::json_string(c.avatar_url) + R"(},"content":)" +
           FakeMusicService::json_string(c.content) + R"(,"commentId":)" +
           (c.comment_id.empty() ? "null" : c.comment_id) + "}";
}

std::string artists_json(const FakeSong& song) {
    std::string out = "[";
    for (std::size_t i = 0; i < song.artists.size(); ++i) {
        if (i) out += ",";
        out += R"({"id":)" + std::to_string(i + 1) + R"(,"name":)" +
               FakeMusicService::json_string(song.artists[i]) + "}";
    }
    return out + "]";
}

// The text after "/<prefix>" up to the first ".": the song id of a file path.
std::string id_of_file(std::string_view path, std::string_view prefix) {
    std::string_view rest = path.substr(prefix.size());
    return std::string(rest.substr(0, rest.find('.')));
}

}  // namespace

FakeMusicService::FakeMusicService() {
    install_default_routes();
    http_.set_handler([this](const FakeRequest& request) { return answer(request); });
}

FakeMusicService::~FakeMusicService() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    released_.notify_all();
    http_.stop();
}

std::string FakeMusicService::json_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// ---- Table and routes ----------------------------------------------------------------------

void FakeMusicService::add_song(FakeSong song) {
    std::lock_guard lock(mutex_);
    std::string id = song.id;
    songs_[id] = std::move(song);
}

bool FakeMusicService::has_song(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return songs_.find(id) != songs_.end();
}

void FakeMusicService::set_radio_list(std::vector<std::string> ids) {
    std::lock_guard lock(mutex_);
    radio_list_ = std::move(ids);
}

std::string FakeMusicService::audio_url(std::string_view id) const {
    return url("/audio/" + std::string(id) + ".mp3");
}

std::string FakeMusicService::picture_url(std::string_view id) const {
    return url("/pic/" + std::string(id) + ".jpg");
}

void FakeMusicService::route(std::string path, Route handler) {
    std::lock_guard lock(mutex_);
    routes_[std::move(path)] = std::move(handler);
}

void FakeMusicService::route_prefix(std::string prefix, Route handler) {
    std::lock_guard lock(mutex_);
    prefix_routes_[std::move(prefix)] = std::move(handler);
}

void FakeMusicService::fail(const std::string& path, int status) {
    route(path, [status](const FakeRequest&) { return FakeResponse::status_only(status); });
}

void FakeMusicService::install_default_routes() {
    route("/song/detail", [this](const FakeRequest& r) { return song_detail(r); });
    route("/song/url", [this](const FakeRequest& r) { return song_url(r); });
    route("/lyric", [this](const FakeRequest& r) { return lyric(r); });
    route("/comment/music", [this](const FakeRequest& r) { return hot_comments(r); });
    route("/comment/floor", [this](const FakeRequest& r) { return floor_comments(r); });
    route("/personal_fm", [this](const FakeRequest& r) { return personal_fm(r); });
    route_prefix("/audio/", [this](const FakeRequest& r) { return audio_file(r); });
    route_prefix("/pic/", [this](const FakeRequest& r) { return picture_file(r); });
}

FakeResponse FakeMusicService::answer(const FakeRequest& request) {
    Route handler;
    std::chrono::milliseconds wait{0};
    {
        std::unique_lock lock(mutex_);
        if (held_.count(request.path) != 0) {
            ++waiting_[request.path];
            released_.wait(lock, [&] { return closing_ || held_.count(request.path) == 0; });
            --waiting_[request.path];
        }
        if (closing_) return FakeResponse::status_only(503);
        if (auto it = delays_.find(request.path); it != delays_.end()) wait = it->second;
        if (auto it = routes_.find(request.path); it != routes_.end()) {
            handler = it->second;
        } else {
            std::size_t best = 0;
            for (const auto& [prefix, h] : prefix_routes_) {
                if (request.path.compare(0, prefix.size(), prefix) == 0 && prefix.size() > best) {
                    best = prefix.size();
                    handler = h;
                }
            }
        }
    }
    FakeResponse response = handler ? handler(request) : FakeResponse::status_only(404);
    response.delay += wait;
    return response;
}

// ---- A slow service ------------------------------------------------------------------------

void FakeMusicService::delay(const std::string& path, std::chrono::milliseconds wait) {
    std::lock_guard lock(mutex_);
    delays_[path] = wait;
}

void FakeMusicService::hold(const std::string& path) {
    std::lock_guard lock(mutex_);
    held_.insert(path);
}

void FakeMusicService::release(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(path);
    }
    released_.notify_all();
}

int FakeMusicService::held_requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(path);
    return it == waiting_.end() ? 0 : it->second;
}

bool FakeMusicService::wait_held(const std::string& path, int count,
                                 std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (held_requests(path) < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- What was asked ------------------------------------------------------------------------

std::vector<FakeRequest> FakeMusicService::requests(std::string_view path) const {
    std::vector<FakeRequest> out;
    for (FakeRequest& r : http_.requests()) {
        if (r.path == path) out.push_back(std::move(r));
    }
    return out;
}

std::size_t FakeMusicService::request_count(std::string_view path) const {
    return requests(path).size();
}

// ---- The answers ---------------------------------------------------------------------------

std::string FakeMusicService::song_detail_json(const FakeSong& song) const {
    const std::string picture = song.picture.empty() ? "" : picture_url(song.id);
    return R"({"id":)" + song.id + R"(,"name":)" + json_string(song.name) + R"(,"ar":)" +
           artists_json(song) + R"(,"al":{"id":1,"name":)" + json_string(song.album) +
           R"(,"picUrl":)" + json_string(picture) + "}}";
}

FakeResponse FakeMusicService::song_detail(const FakeRequest& request) const {
    const std::string id = request.query_value("ids");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end()) return json(R"({"songs":[],"code":200})");
    return json(R"({"songs":[)" + song_detail_json(it->second) + R"(],"code":200})");
}

FakeResponse FakeMusicService::song_url(const FakeRequest& request) const {
    const std::string id = request.query_value("id");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end()) return json(R"({"data":[],"code":200})");
    const std::string address = it->second.mp3.empty() ? "null" : json_string(audio_url(id));
    return json(R"({"data":[{"id":)" + id + R"(,"url":)" + address + R"(,"br":)" +
                request.query_value("br") + R"(,"size":)" + std::to_string(it->second.mp3.size()) +
                R"(,"code":200}],"code":200})");
}

FakeResponse FakeMusicService::lyric(const FakeRequest& request) const {
    const std::string id = request.query_value("id");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end() || it->second.lyric.empty()) {
        return json(R"({"sgc":false,"nolyric":true,"code":200})");
    }
    const FakeSong& s = it->second;
    return json(R"({"sgc":false,"sfy":false,"lrc":{"version":3,"lyric":)" + json_string(s.lyric) +
                R"(},"klyric":{"version":0,"lyric":""},"tlyric":{"version":1,"lyric":)" +
                json_string(s.translated_lyric) + R"(},"code":200})");
}

FakeResponse FakeMusicService::hot_comments(const FakeRequest& request) const {
    const std::string id = request.query_value("id");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    std::string list;
    if (it != songs_.end()) {
        for (const FakeComment& c : it->second.hot_comments) {
            if (!list.empty()) list += ",";
            list += comment_json(c);
        }
    }
    return json(R"({"isMusician":false,"userId":-1,"topComments":[],"hotComments":[)" + list +
                R"(],"total":0,"code":200})");
}

FakeResponse FakeMusicService::floor_comments(const FakeRequest& request) const {
    const std::string id = request.query_value("id");
    const std::string parent = request.query_value("parentCommentId");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    std::string list;
    // Replies belong to the song's first hot comment.
    if (it != songs_.end() && !it->second.hot_comments.empty() &&
        it->second.hot_comments.front().comment_id == parent) {
        for (const FakeComment& c : it->second.floor_comments) {
            if (!list.empty()) list += ",";
            list += comment_json(c);
        }
    }
    return json(R"({"code":200,"data":{"comments":[)" + list + R"(],"hasMore":false}})");
}

FakeResponse FakeMusicService::personal_fm(const FakeRequest&) const {
    std::lock_guard lock(mutex_);
    std::string list;
    for (const std::string& id : radio_list_) {
        auto it = songs_.find(id);
        if (it == songs_.end()) continue;
        const FakeSong& s = it->second;
        if (!list.empty()) list += ",";
        list += R"({"id":)" + s.id + R"(,"name":)" + json_string(s.name) + R"(,"artists":)" +
                artists_json(s) + R"(,"album":{"name":)" + json_string(s.album) + "}}";
    }
    return json(R"({"popAdjust":false,"data":[)" + list + R"(],"code":200})");
}

FakeResponse FakeMusicService::audio_file(const FakeRequest& request) const {
    const std::string id = id_of_file(request.path, "/audio/");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end() || it->second.mp3.empty()) return FakeResponse::status_only(404);
    FakeResponse response = FakeResponse::bytes(it->second.mp3, "audio/mpeg");
    response.ranges = true;
    return response;
}

FakeResponse FakeMusicService::picture_file(const FakeRequest& request) const {
    const std::string id = id_of_file(request.path, "/pic/");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end() || it->second.picture.empty()) return FakeResponse::status_only(404);
    return FakeResponse::bytes(it->second.picture, "image/png");
}

}  // namespace quarvel::fakes
