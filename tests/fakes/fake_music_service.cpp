#include "tests/fakes/fake_music_service.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace quarvel::fakes {

namespace {

constexpr const char* kJson = "application/json; charset=utf-8";

FakeResponse json(std::string body) {
    return FakeResponse::text(std::move(body), kJson);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A decimal query value; `fallback` for anything else or a value beyond a billion.
long long number_or(const std::string& text, long long fallback) {
    if (!all_digits(text) || text.size() > 10) return fallback;
    const long long value = std::stoll(text);
    return value > 1000000000LL ? fallback : value;
}

// The decoded value of a query parameter.
std::string query(const FakeRequest& request, std::string_view name) {
    return form_decode(request.query_value(name));
}

// The slice [first, first + count) of a list, clipped to it.
template <class T>
std::vector<T> slice(const std::vector<T>& items, long long first, long long count) {
    std::vector<T> out;
    for (long long i = std::max(0LL, first);
         i < first + count && i < static_cast<long long>(items.size()); ++i) {
        out.push_back(items[static_cast<std::size_t>(i)]);
    }
    return out;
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
        out += R"({"id":)" + std::to_string(1000 + i) + R"(,"name":)" +
               FakeMusicService::json_string(song.artists[i]) + R"(,"alias":[]})";
    }
    return out + "]";
}

// The text after the prefix up to the first ".": the song id of a file path.
std::string id_of_file(std::string_view path, std::string_view prefix) {
    std::string_view rest = path.substr(prefix.size());
    return std::string(rest.substr(0, rest.find('.')));
}

}  // namespace

std::string form_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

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
    // The handler reads the tables: no request may be answered while they go.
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

// ---- The tables ----------------------------------------------------------------------------

void FakeMusicService::add_song(FakeSong song) {
    std::lock_guard lock(mutex_);
    std::string id = song.id;
    songs_[id] = std::move(song);
}

bool FakeMusicService::has_song(std::string_view id) const {
    std::lock_guard lock(mutex_);
    return songs_.find(id) != songs_.end();
}

std::vector<std::string> FakeMusicService::add_numbered_songs(long long first_id, int count,
                                                              std::string_view prefix) {
    std::vector<std::string> ids;
    for (int n = 1; n <= count; ++n) {
        FakeSong song;
        song.id = std::to_string(first_id + n - 1);
        song.name = std::string(prefix) + " " + std::to_string(n);
        song.artists = {"歌手" + std::to_string(n)};
        song.album = "专辑" + std::to_string(n);
        song.mp3 = "ID3 audio of " + song.id;
        ids.push_back(song.id);
        add_song(std::move(song));
    }
    return ids;
}

void FakeMusicService::set_radio_list(std::vector<std::string> ids) {
    std::lock_guard lock(mutex_);
    radio_list_ = std::move(ids);
}

void FakeMusicService::set_search_results(std::string keyword, std::vector<std::string> song_ids) {
    std::lock_guard lock(mutex_);
    search_results_[std::move(keyword)] = std::move(song_ids);
}

void FakeMusicService::set_default_word(std::string word) {
    std::lock_guard lock(mutex_);
    default_word_ = std::move(word);
}

void FakeMusicService::add_playlist(FakePlaylist playlist) {
    std::lock_guard lock(mutex_);
    for (FakePlaylist& known : playlists_) {
        if (known.id == playlist.id) {
            known = std::move(playlist);
            return;
        }
    }
    playlists_.push_back(std::move(playlist));
}

void FakeMusicService::set_top_lists(std::vector<std::string> playlist_ids) {
    std::lock_guard lock(mutex_);
    top_lists_ = std::move(playlist_ids);
}

std::string FakeMusicService::audio_url(std::string_view id) const {
    return url("/audio/" + std::string(id) + ".mp3");
}

std::string FakeMusicService::picture_url(std::string_view id) const {
    return url("/pic/" + std::string(id) + ".jpg");
}

// ---- The route table -----------------------------------------------------------------------

void FakeMusicService::route(std::string path, Route handler) {
    std::lock_guard lock(mutex_);
    routes_[std::move(path)] = std::move(handler);
}

FakeMusicService::Route FakeMusicService::route_of(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = routes_.find(path);
    return it == routes_.end() ? Route() : it->second;
}

void FakeMusicService::route_prefix(std::string prefix, Route handler) {
    std::lock_guard lock(mutex_);
    prefix_routes_[std::move(prefix)] = std::move(handler);
}

void FakeMusicService::fail(const std::string& path, int status) {
    route(path, [status](const FakeRequest&) { return FakeResponse::status_only(status); });
}

void FakeMusicService::pad(std::string path, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    if (bytes == 0) {
        padding_.erase(path);
    } else {
        padding_[std::move(path)] = bytes;
    }
}

void FakeMusicService::set_fault(std::string path, PathFault fault) {
    std::lock_guard lock(mutex_);
    if (fault == PathFault::None) {
        faults_.erase(path);
    } else {
        faults_[std::move(path)] = fault;
    }
}

void FakeMusicService::set_file_fault(std::string song_id, FileFault fault) {
    std::lock_guard lock(mutex_);
    file_faults_[std::move(song_id)] = fault;
}

void FakeMusicService::install_default_routes() {
    const auto row = [this](auto member) {
        return [this, member](const FakeRequest& r) { return (this->*member)(r); };
    };
    // The server's paths.
    route("/song/detail", row(&FakeMusicService::song_detail));
    route("/song/url", row(&FakeMusicService::song_url));
    route("/lyric", row(&FakeMusicService::lyric));
    route("/comment/music", row(&FakeMusicService::hot_comments));
    route("/comment/floor", row(&FakeMusicService::floor_comments));
    route("/personal_fm", row(&FakeMusicService::personal_fm));
    // The client's paths (it asks /song/detail and /song/url too).
    route("/search", row(&FakeMusicService::search));
    route("/search/default", row(&FakeMusicService::default_word));
    route("/check/music", row(&FakeMusicService::copyright));
    route("/top/playlist", row(&FakeMusicService::square));
    route("/toplist", row(&FakeMusicService::top_lists));
    route("/playlist/detail", row(&FakeMusicService::playlist_detail));
    route("/playlist/track/all", row(&FakeMusicService::playlist_tracks));
    // Files.
    route_prefix("/audio/", row(&FakeMusicService::audio_file));
    route_prefix("/pic/", row(&FakeMusicService::picture_file));
}

std::optional<FakeResponse> FakeMusicService::fault_answer(const FakeRequest& request) const {
    auto fault = faults_.find(request.path);
    if (fault == faults_.end()) return std::nullopt;
    switch (fault->second) {
        case PathFault::None:
            break;
        case PathFault::Drop: {
            FakeResponse dropped;
            dropped.drop = true;
            return dropped;
        }
        case PathFault::NotJson:
            return FakeResponse::text("<html><body>502 Bad Gateway</body></html>", "text/html");
        case PathFault::ServerError:
            return FakeResponse::status_only(500);
    }
    return std::nullopt;
}

FakeResponse FakeMusicService::answer(const FakeRequest& request) {
    Route handler;
    std::chrono::milliseconds wait{0};
    std::optional<FakeResponse> faulted;
    std::size_t padded_to = 0;
    {
        std::unique_lock lock(mutex_);
        if (held_.count(request.path) != 0) {
            ++waiting_[request.path];
            released_.wait(lock, [&] { return closing_ || held_.count(request.path) == 0; });
            --waiting_[request.path];
        }
        if (closing_) return FakeResponse::status_only(503);
        for (const Delay& d : delays_) {
            if (d.path == request.path && request.query.find(d.query_part) != std::string::npos)
                wait = d.wait;
        }
        faulted = fault_answer(request);
        if (auto it = padding_.find(request.path); it != padding_.end()) padded_to = it->second;
        if (!faulted) {
            if (auto it = routes_.find(request.path); it != routes_.end()) {
                handler = it->second;
            } else {
                std::size_t best = 0;
                for (const auto& [prefix, h] : prefix_routes_) {
                    if (request.path.compare(0, prefix.size(), prefix) == 0 &&
                        prefix.size() > best) {
                        best = prefix.size();
                        handler = h;
                    }
                }
            }
        }
    }
    FakeResponse response = faulted   ? std::move(*faulted)
                            : handler ? handler(request)
                                      : FakeResponse::status_only(404);
    response.delay += wait;
    if (response.body.size() < padded_to)
        response.body.append(padded_to - response.body.size(), ' ');
    return response;
}

// ---- A slow service ------------------------------------------------------------------------

void FakeMusicService::delay(const std::string& path, std::chrono::milliseconds wait,
                             const std::string& query_part) {
    std::lock_guard lock(mutex_);
    std::erase_if(delays_,
                  [&](const Delay& d) { return d.path == path && d.query_part == query_part; });
    if (wait.count() > 0) delays_.push_back({path, query_part, wait});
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

std::string FakeMusicService::search_answer(const std::vector<std::string>& song_ids) const {
    std::lock_guard lock(mutex_);
    return R"({"result":{"songs":)" + songs_json_locked(song_ids, false) +
           R"(,"hasMore":true,"songCount":)" + std::to_string(song_ids.size()) + R"(},"code":200})";
}

std::string FakeMusicService::tracks_answer(const std::vector<std::string>& song_ids) const {
    std::lock_guard lock(mutex_);
    return tracks_json_locked(song_ids);
}

// ---- The server's paths --------------------------------------------------------------------

std::string FakeMusicService::song_detail_json(const FakeSong& song) const {
    const std::string picture = song.picture.empty() ? "" : picture_url(song.id);
    return R"({"id":)" + song.id + R"(,"name":)" + json_string(song.name) + R"(,"ar":)" +
           artists_json(song) + R"(,"al":{"id":1,"name":)" + json_string(song.album) +
           R"(,"picUrl":)" + json_string(picture) + "}" +
           (song.length_ms > 0 ? R"(,"dt":)" + std::to_string(song.length_ms) : std::string()) +
           "}";
}

FakeResponse FakeMusicService::song_detail(const FakeRequest& request) const {
    const std::string id = query(request, "ids");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end()) return json(R"({"songs":[],"code":200})");
    return json(R"({"songs":[)" + song_detail_json(it->second) + R"(],"code":200})");
}

FakeResponse FakeMusicService::song_url(const FakeRequest& request) const {
    const std::string id = query(request, "id");
    const std::string br = query(request, "br");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end()) return json(R"({"data":[],"code":200})");
    const bool has_url = !it->second.mp3.empty();
    // "url" right before "br": the client cuts the address out between the two.
    return json(R"({"data":[{"id":)" + id + R"(,"url":)" +
                (has_url ? json_string(audio_url(id)) : std::string("null")) + R"(,"br":)" +
                (has_url && all_digits(br) ? br : std::string("0")) + R"(,"size":)" +
                std::to_string(it->second.mp3.size()) +
                R"(,"md5":null,"code":200,"type":"mp3"}],"code":200})");
}

FakeResponse FakeMusicService::lyric(const FakeRequest& request) const {
    const std::string id = query(request, "id");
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
    const std::string id = query(request, "id");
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
    const std::string id = query(request, "id");
    const std::string parent = query(request, "parentCommentId");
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

// ---- The client's paths --------------------------------------------------------------------

std::string FakeMusicService::song_json_locked(const FakeSong& song, bool track_shape) const {
    // Members in the order the service writes them; the client reads them by path.
    if (track_shape) return track_json(song);
    const std::string album = R"({"id":77,"name":)" + json_string(song.album) + "}";
    return R"({"id":)" + song.id + R"(,"name":)" + json_string(song.name) + R"(,"artists":)" +
           artists_json(song) + R"(,"album":)" + album + R"(,"duration":240000,"fee":8})";
}

std::string FakeMusicService::track_json(const FakeSong& song) const {
    // A whole track record as the service writes one, about 800 bytes: the client reads only
    // name, id, ar[].name and al.name, but parses everything. The numbers vary with the id.
    const unsigned long long n = std::strtoull(song.id.c_str(), nullptr, 10);
    const std::string picture_id = std::to_string(109951163000000000ULL + n * 7919 % 1000000000);
    const auto quality = [&](int br, unsigned long long size) {
        return R"({"br":)" + std::to_string(br) + R"(,"fid":0,"size":)" + std::to_string(size) +
               R"(,"vd":-)" + std::to_string(20000 + n % 40000) + R"(.0,"sr":44100})";
    };
    const unsigned long long seconds = 150 + n % 210;
    std::string ar = "[";
    for (std::size_t i = 0; i < song.artists.size(); ++i) {
        if (i) ar += ",";
        ar += R"({"id":)" + std::to_string(1000 + i) + R"(,"name":)" +
              json_string(song.artists[i]) + R"(,"tns":[],"alias":[]})";
    }
    ar += "]";
    return R"({"name":)" + json_string(song.name) + R"(,"id":)" + song.id +
           R"(,"pst":0,"t":0,"ar":)" + ar + R"(,"alia":[],"pop":)" + std::to_string(n % 101) +
           R"(.0,"st":0,"rt":"","fee":8,"v":)" + std::to_string(10 + n % 90) +
           R"(,"crbt":null,"cf":"","al":{"id":)" + std::to_string(30000000 + n % 5000000) +
           R"(,"name":)" + json_string(song.album) + R"(,"picUrl":)" +
           json_string(picture_url(song.id)) + R"(,"tns":[],"pic_str":")" + picture_id +
           R"(","pic":)" + picture_id + R"(},"dt":)" + std::to_string(seconds * 1000) + R"(,"h":)" +
           quality(320000, seconds * 40000) + R"(,"m":)" + quality(192000, seconds * 24000) +
           R"(,"l":)" + quality(128000, seconds * 16000) +
           R"(,"hr":null,"a":null,"cd":"01","no":)" + std::to_string(1 + n % 12) +
           R"(,"rtUrl":null,"ftype":0,"rtUrls":[],"djId":0,"copyright":1,"s_id":0,"mark":8192,)"
           R"("originCoverType":0,"resourceState":true,"version":)" +
           std::to_string(1 + n % 40) +
           R"(,"single":0,"noCopyrightRcmd":null,"rtype":0,"rurl":null,"mst":9,"cp":)" +
           std::to_string(1400000 + n % 10000) + R"(,"mv":0,"publishTime":)" +
           std::to_string(1300000000000ULL + n % 400000000000ULL) + "}";
}

std::string FakeMusicService::privilege_json(const FakeSong& song) {
    // What the service says each track may do for the account (about 280 bytes a track).
    return R"({"id":)" + song.id +
           R"(,"fee":8,"payed":0,"st":0,"pl":320000,"dl":0,"sp":7,"cp":1,"subp":1,"cs":false,)"
           R"("maxbr":999000,"fl":320000,"toast":false,"flag":260,"preSell":false,)"
           R"("playMaxbr":999000,"downloadMaxbr":999000,"chargeInfoList":[{"rate":128000,)"
           R"("chargeUrl":null,"chargeMessage":null,"chargeType":0}]})";
}

std::string FakeMusicService::songs_json_locked(const std::vector<std::string>& ids,
                                                bool track_shape) const {
    std::string out = "[";
    bool first = true;
    for (const std::string& id : ids) {
        auto song = songs_.find(id);
        if (song == songs_.end()) continue;
        if (!first) out += ",";
        first = false;
        out += song_json_locked(song->second, track_shape);
    }
    return out + "]";
}

std::string FakeMusicService::tracks_json_locked(const std::vector<std::string>& ids) const {
    std::string privileges = "[";
    bool first = true;
    for (const std::string& id : ids) {
        auto song = songs_.find(id);
        if (song == songs_.end()) continue;
        if (!first) privileges += ",";
        first = false;
        privileges += privilege_json(song->second);
    }
    return R"({"songs":)" + songs_json_locked(ids, true) + R"(,"privileges":)" + privileges +
           R"(],"code":200})";
}

FakeResponse FakeMusicService::search(const FakeRequest& request) const {
    const std::string keyword = query(request, "keywords");
    const long long limit = number_or(query(request, "limit"), 30);
    const long long page = number_or(query(request, "offset"), 0);
    std::lock_guard lock(mutex_);
    auto found = search_results_.find(keyword);
    if (found == search_results_.end()) return json(R"({"result":{"songCount":0},"code":200})");
    const std::vector<std::string> ids = slice(found->second, page * limit, limit);
    return json(R"({"result":{"songs":)" + songs_json_locked(ids, false) +
                R"(,"hasMore":true,"songCount":)" + std::to_string(found->second.size()) +
                R"(},"code":200})");
}

FakeResponse FakeMusicService::default_word(const FakeRequest&) const {
    std::lock_guard lock(mutex_);
    // "realkeyword" right before "searchType": the client cuts the word out between the two.
    return json(R"({"code":200,"message":null,"data":{"showKeyword":)" +
                json_string(default_word_ + " 热门") + R"(,"styleKeyword":{"keyWord":)" +
                json_string(default_word_) + R"(},"realkeyword":)" + json_string(default_word_) +
                R"(,"searchType":1,"action":0,"alg":"alg_search_default"}})");
}

FakeResponse FakeMusicService::copyright(const FakeRequest& request) const {
    const std::string id = query(request, "id");
    std::lock_guard lock(mutex_);
    auto song = songs_.find(id);
    const std::string success = song == songs_.end() ? "false" : song->second.copyright;
    if (success.empty()) return json(R"({"code":404,"msg":"not found"})");
    // "success" right before "message", as the client cuts it.
    const std::string message = success == "true" ? "ok" : "亲爱的,暂无版权";
    return json(R"({"success":)" + success + R"(,"message":)" + json_string(message) + "}");
}

std::string FakeMusicService::playlist_summary_locked(const FakePlaylist& playlist) const {
    return R"({"name":)" + json_string(playlist.name) + R"(,"id":)" + playlist.id +
           R"(,"trackCount":)" +
           playlist.track_count.value_or(std::to_string(playlist.track_ids.size())) +
           R"(,"coverImgUrl":)" + json_string(playlist.cover_url) + R"(,"creator":{"nickname":)" +
           json_string(playlist.creator) + "}}";
}

FakeResponse FakeMusicService::square(const FakeRequest& request) const {
    const std::string category = query(request, "cat");
    const long long limit = number_or(query(request, "limit"), 50);
    const long long offset = number_or(query(request, "offset"), 0);
    std::lock_guard lock(mutex_);
    std::vector<const FakePlaylist*> matching;
    for (const FakePlaylist& playlist : playlists_) {
        const auto& cats = playlist.categories;
        if (category == "全部" || std::find(cats.begin(), cats.end(), category) != cats.end())
            matching.push_back(&playlist);
    }
    std::string list = "[";
    bool first = true;
    for (const FakePlaylist* playlist : slice(matching, offset, limit)) {
        if (!first) list += ",";
        first = false;
        list += playlist_summary_locked(*playlist);
    }
    list += "]";
    const bool more = offset + limit < static_cast<long long>(matching.size());
    return json(R"({"playlists":)" + list + R"(,"total":)" + std::to_string(matching.size()) +
                R"(,"code":200,"more":)" + (more ? "true" : "false") + R"(,"cat":)" +
                json_string(category) + "}");
}

FakeResponse FakeMusicService::top_lists(const FakeRequest&) const {
    std::lock_guard lock(mutex_);
    std::string list = "[";
    bool first = true;
    for (const std::string& id : top_lists_) {
        for (const FakePlaylist& playlist : playlists_) {
            if (playlist.id != id) continue;
            if (!first) list += ",";
            first = false;
            list += playlist_summary_locked(playlist);
        }
    }
    list += "]";
    return json(R"({"code":200,"list":)" + list + R"(,"artistToplist":{}})");
}

FakeResponse FakeMusicService::playlist_detail(const FakeRequest& request) const {
    const std::string id = query(request, "id");
    std::lock_guard lock(mutex_);
    for (const FakePlaylist& playlist : playlists_) {
        if (playlist.id != id) continue;
        return json(R"({"code":200,"relatedVideos":null,"playlist":{"id":)" + playlist.id +
                    R"(,"name":)" + json_string(playlist.name) + R"(,"coverImgUrl":)" +
                    json_string(playlist.cover_url) + R"(,"description":)" +
                    json_string(playlist.description) + R"(,"trackCount":)" +
                    playlist.track_count.value_or(std::to_string(playlist.track_ids.size())) +
                    R"(,"creator":{"nickname":)" + json_string(playlist.creator) +
                    R"(,"avatarUrl":)" + json_string(playlist.avatar_url) + "}}}");
    }
    return json(R"({"code":404,"message":"该歌单已被删除"})");
}

FakeResponse FakeMusicService::playlist_tracks(const FakeRequest& request) const {
    const std::string id = query(request, "id");
    const long long limit = number_or(query(request, "limit"), 1000);
    const long long page = number_or(query(request, "offset"), 0);
    std::lock_guard lock(mutex_);
    for (const FakePlaylist& playlist : playlists_) {
        if (playlist.id != id) continue;
        return json(tracks_json_locked(slice(playlist.track_ids, page * limit, limit)));
    }
    return json(R"({"code":404,"msg":"not found"})");
}

// ---- Files ---------------------------------------------------------------------------------

FakeResponse FakeMusicService::audio_file(const FakeRequest& request) const {
    const std::string id = id_of_file(request.path, "/audio/");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end() || it->second.mp3.empty()) return FakeResponse::status_only(404);
    const std::string& mp3 = it->second.mp3;
    auto fault = file_faults_.find(id);
    switch (fault == file_faults_.end() ? FileFault::None : fault->second) {
        case FileFault::None: {
            FakeResponse response = FakeResponse::bytes(mp3, "audio/mpeg");
            response.ranges = it->second.ranges;
            response.endless = it->second.endless;
            return response;
        }
        case FileFault::NotFound:
            return FakeResponse::status_only(404);
        case FileFault::ShortBody: {
            FakeResponse cut;
            cut.raw = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                      std::to_string(mp3.size() + 1000) + "\r\n\r\n" + mp3;
            return cut;
        }
        case FileFault::CutConnection: {
            FakeResponse dropped;
            dropped.drop = true;
            return dropped;
        }
    }
    return FakeResponse::status_only(404);
}

FakeResponse FakeMusicService::picture_file(const FakeRequest& request) const {
    const std::string id = id_of_file(request.path, "/pic/");
    std::lock_guard lock(mutex_);
    auto it = songs_.find(id);
    if (it == songs_.end() || it->second.picture.empty()) return FakeResponse::status_only(404);
    return FakeResponse::bytes(it->second.picture, "image/png");
}

}  // namespace quarvel::fakes
