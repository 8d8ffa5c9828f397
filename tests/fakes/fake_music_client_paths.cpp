#include "tests/fakes/fake_music_client_paths.h"

#include <algorithm>
#include <cstdio>

namespace quarvel::fakes {

namespace {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out += "\"";
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

long long number_or(const std::string& text, long long fallback) {
    if (text.empty()) return fallback;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
        if (value > 1000000000LL) return fallback;
    }
    return value;
}

FakeResponse json(std::string body) {
    return FakeResponse::text(std::move(body), "application/json; charset=utf-8");
}

// The slice [first, first + count) of a list, clipped to it.
template <class T>
std::vector<T> slice(const std::vector<T>& items, long long first, long long count) {
    std::vector<T> out;
    for (long long i = first; i < first + count && i < static_cast<long long>(items.size()); ++i) {
        if (i >= 0) out.push_back(items[static_cast<std::size_t>(i)]);
    }
    return out;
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

struct FakeMusicClientPaths::Route {
    std::string_view path;
    FakeResponse (FakeMusicClientPaths::*answer)(const FakeRequest&);
};

const std::vector<FakeMusicClientPaths::Route>& FakeMusicClientPaths::routes() {
    static const std::vector<Route> table = {
        {"/search", &FakeMusicClientPaths::answer_search},
        {"/search/default", &FakeMusicClientPaths::answer_default_word},
        {"/check/music", &FakeMusicClientPaths::answer_copyright},
        {"/song/url", &FakeMusicClientPaths::answer_song_url},
        {"/top/playlist", &FakeMusicClientPaths::answer_square},
        {"/toplist", &FakeMusicClientPaths::answer_top_lists},
        {"/playlist/detail", &FakeMusicClientPaths::answer_detail},
        {"/playlist/track/all", &FakeMusicClientPaths::answer_tracks},
    };
    return table;
}

FakeMusicClientPaths::FakeMusicClientPaths() {
    server_.set_handler([this](const FakeRequest& request) { return answer(request); });
}

FakeMusicClientPaths::~FakeMusicClientPaths() {
    // The handler reads the tables: no request may be answered while they go.
    server_.stop();
}

void FakeMusicClientPaths::add_song(FakeSong song) {
    std::lock_guard lock(mutex_);
    std::string id = song.id;
    songs_[id] = std::move(song);
}

std::vector<std::string> FakeMusicClientPaths::add_numbered_songs(long long first_id, int count,
                                                                  std::string_view prefix) {
    std::vector<std::string> ids;
    for (int n = 1; n <= count; ++n) {
        FakeSong song;
        song.id = std::to_string(first_id + n - 1);
        song.name = std::string(prefix) + " " + std::to_string(n);
        song.artists = {"歌手" + std::to_string(n)};
        song.album = "专辑" + std::to_string(n);
        ids.push_back(song.id);
        add_song(std::move(song));
    }
    return ids;
}

void FakeMusicClientPaths::set_search_results(std::string keyword,
                                              std::vector<std::string> song_ids) {
    std::lock_guard lock(mutex_);
    search_results_[std::move(keyword)] = std::move(song_ids);
}

void FakeMusicClientPaths::set_default_word(std::string word) {
    std::lock_guard lock(mutex_);
    default_word_ = std::move(word);
}

void FakeMusicClientPaths::add_playlist(FakePlaylist playlist) {
    std::lock_guard lock(mutex_);
    playlists_.push_back(std::move(playlist));
}

void FakeMusicClientPaths::set_top_lists(std::vector<std::string> playlist_ids) {
    std::lock_guard lock(mutex_);
    top_lists_ = std::move(playlist_ids);
}

void FakeMusicClientPaths::set_fault(std::string path, PathFault fault) {
    std::lock_guard lock(mutex_);
    faults_[std::move(path)] = fault;
}

void FakeMusicClientPaths::set_file_fault(std::string song_id, FileFault fault) {
    std::lock_guard lock(mutex_);
    file_faults_[std::move(song_id)] = fault;
}

std::string FakeMusicClientPaths::file_url(std::string_view song_id) const {
    return server_.url("/files/" + std::string(song_id) + ".mp3");
}

std::vector<FakeRequest> FakeMusicClientPaths::requests_to(std::string_view path) const {
    std::vector<FakeRequest> found;
    for (FakeRequest& request : server_.requests()) {
        if (request.path == path) found.push_back(std::move(request));
    }
    return found;
}

std::string FakeMusicClientPaths::search_answer(const std::vector<std::string>& song_ids) const {
    std::lock_guard lock(mutex_);
    return R"({"result":{"songs":)" + songs_json_locked(song_ids, false) +
           R"(,"hasMore":true,"songCount":)" + std::to_string(song_ids.size()) + R"(},"code":200})";
}

std::string FakeMusicClientPaths::tracks_answer(const std::vector<std::string>& song_ids) const {
    std::lock_guard lock(mutex_);
    return R"({"songs":)" + songs_json_locked(song_ids, true) + R"(,"privileges":[],"code":200})";
}

void FakeMusicClientPaths::set_delay(std::string path, std::chrono::milliseconds delay,
                                     std::string query_part) {
    std::lock_guard lock(mutex_);
    delays_.push_back({std::move(path), std::move(query_part), delay});
}

FakeResponse FakeMusicClientPaths::answer(const FakeRequest& request) {
    FakeResponse response = answer_undelayed(request);
    std::lock_guard lock(mutex_);
    for (const Delay& delay : delays_) {
        if (delay.path == request.path && request.query.find(delay.query_part) != std::string::npos)
            response.delay = delay.delay;
    }
    return response;
}

FakeResponse FakeMusicClientPaths::answer_undelayed(const FakeRequest& request) {
    {
        std::lock_guard lock(mutex_);
        auto fault = faults_.find(request.path);
        if (fault != faults_.end()) {
            switch (fault->second) {
                case PathFault::None:
                    break;
                case PathFault::Drop: {
                    FakeResponse dropped;
                    dropped.drop = true;
                    return dropped;
                }
                case PathFault::NotJson:
                    return FakeResponse::text("<html><body>502 Bad Gateway</body></html>",
                                              "text/html");
                case PathFault::ServerError:
                    return FakeResponse::status_only(500);
            }
        }
    }
    for (const Route& route : routes()) {
        if (request.path == route.path) return (this->*route.answer)(request);
    }
    if (request.path.rfind("/files/", 0) == 0) return answer_file(request);
    return FakeResponse::status_only(404);
}

std::string FakeMusicClientPaths::song_json_locked(const FakeSong& song, bool track_shape) const {
    // Members in the order the service writes them; the client reads them by path.
    std::string artists = "[";
    for (std::size_t i = 0; i < song.artists.size(); ++i) {
        if (i) artists += ",";
        artists += R"({"id":)" + std::to_string(1000 + i) + R"(,"name":)" +
                   json_string(song.artists[i]) + R"(,"alias":[]})";
    }
    artists += "]";
    const std::string album = R"({"id":77,"name":)" + json_string(song.album) + "}";
    if (track_shape) {
        return R"({"name":)" + json_string(song.name) + R"(,"id":)" + song.id +
               R"(,"pst":0,"ar":)" + artists + R"(,"al":)" + album + R"(,"dt":240000})";
    }
    return R"({"id":)" + song.id + R"(,"name":)" + json_string(song.name) + R"(,"artists":)" +
           artists + R"(,"album":)" + album + R"(,"duration":240000,"fee":8})";
}

std::string FakeMusicClientPaths::songs_json_locked(const std::vector<std::string>& ids,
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

FakeResponse FakeMusicClientPaths::answer_search(const FakeRequest& request) {
    const std::string keyword = form_decode(request.query_value("keywords"));
    const long long limit = number_or(request.query_value("limit"), 30);
    const long long page = number_or(request.query_value("offset"), 0);
    std::lock_guard lock(mutex_);
    auto found = search_results_.find(keyword);
    if (found == search_results_.end()) return json(R"({"result":{"songCount":0},"code":200})");
    const std::vector<std::string> ids = slice(found->second, page * limit, limit);
    return json(R"({"result":{"songs":)" + songs_json_locked(ids, false) +
                R"(,"hasMore":true,"songCount":)" + std::to_string(found->second.size()) +
                R"(},"code":200})");
}

FakeResponse FakeMusicClientPaths::answer_default_word(const FakeRequest&) {
    std::lock_guard lock(mutex_);
    return json(R"({"code":200,"message":null,"data":{"showKeyword":)" +
                json_string(default_word_ + " 热门") + R"(,"styleKeyword":{"keyWord":)" +
                json_string(default_word_) + R"(},"realkeyword":)" + json_string(default_word_) +
                R"(,"searchType":1,"action":0,"alg":"alg_search_default"}})");
}

FakeResponse FakeMusicClientPaths::answer_copyright(const FakeRequest& request) {
    const std::string id = form_decode(request.query_value("id"));
    std::lock_guard lock(mutex_);
    auto song = songs_.find(id);
    const std::string success = song == songs_.end() ? "false" : song->second.copyright;
    if (success.empty()) return json(R"({"code":404,"msg":"not found"})");
    const std::string message = success == "true" ? "ok" : "亲爱的,暂无版权";
    return json(R"({"success":)" + success + R"(,"message":)" + json_string(message) + "}");
}

FakeResponse FakeMusicClientPaths::answer_song_url(const FakeRequest& request) {
    const std::string id = form_decode(request.query_value("id"));
    const std::string br = form_decode(request.query_value("br"));
    std::lock_guard lock(mutex_);
    auto song = songs_.find(id);
    const bool has_url = song != songs_.end() && song->second.has_url;
    const std::string url = has_url ? json_string(file_url(id)) : "null";
    const std::string size = has_url ? std::to_string(song->second.file.size()) : "0";
    const bool digits = !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
    return json(R"({"data":[{"id":)" + (digits ? id : std::string("0")) + R"(,"url":)" + url +
                R"(,"br":)" + (has_url ? br : std::string("0")) + R"(,"size":)" + size +
                R"(,"md5":null,"code":200,"type":"mp3"}],"code":200})");
}

std::string FakeMusicClientPaths::playlist_summary_locked(const FakePlaylist& playlist) const {
    return R"({"name":)" + json_string(playlist.name) + R"(,"id":)" + playlist.id +
           R"(,"trackCount":)" +
           playlist.track_count.value_or(std::to_string(playlist.track_ids.size())) +
           R"(,"coverImgUrl":)" + json_string(playlist.cover_url) + R"(,"creator":{"nickname":)" +
           json_string(playlist.creator) + "}}";
}

FakeResponse FakeMusicClientPaths::answer_square(const FakeRequest& request) {
    const std::string category = form_decode(request.query_value("cat"));
    const long long limit = number_or(request.query_value("limit"), 50);
    const long long offset = number_or(request.query_value("offset"), 0);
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

FakeResponse FakeMusicClientPaths::answer_top_lists(const FakeRequest&) {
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

FakeResponse FakeMusicClientPaths::answer_detail(const FakeRequest& request) {
    const std::string id = form_decode(request.query_value("id"));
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

FakeResponse FakeMusicClientPaths::answer_tracks(const FakeRequest& request) {
    const std::string id = form_decode(request.query_value("id"));
    const long long limit = number_or(request.query_value("limit"), 1000);
    const long long page = number_or(request.query_value("offset"), 0);
    std::lock_guard lock(mutex_);
    for (const FakePlaylist& playlist : playlists_) {
        if (playlist.id != id) continue;
        return json(R"({"songs":)" +
                    songs_json_locked(slice(playlist.track_ids, page * limit, limit), true) +
                    R"(,"privileges":[],"code":200})");
    }
    return json(R"({"code":404,"msg":"not found"})");
}

FakeResponse FakeMusicClientPaths::answer_file(const FakeRequest& request) {
    std::string name = request.path.substr(std::string_view("/files/").size());
    constexpr std::string_view kSuffix = ".mp3";
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return FakeResponse::status_only(404);
    const std::string id = name.substr(0, name.size() - kSuffix.size());
    std::lock_guard lock(mutex_);
    auto song = songs_.find(id);
    if (song == songs_.end()) return FakeResponse::status_only(404);
    auto fault = file_faults_.find(id);
    switch (fault == file_faults_.end() ? FileFault::None : fault->second) {
        case FileFault::None:
            return FakeResponse::bytes(song->second.file, "audio/mpeg");
        case FileFault::NotFound:
            return FakeResponse::status_only(404);
        case FileFault::ShortBody: {
            const std::string& file = song->second.file;
            FakeResponse cut;
            cut.raw = "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                      std::to_string(file.size() + 1000) + "\r\n\r\n" + file;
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

}  // namespace quarvel::fakes
