// The client's two largest music answers against the fake music service on 127.0.0.1: a
// search page of 50 songs and a playlist page of 1,000 tracks. For each, the HTTP exchange and
// the JSON parse with the row building are timed apart (the list fill comes with the window).
// Prints one line per figure: median and 90th percentile over the rounds.
//
//   music_answers_bench [rounds=200]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/core/music/music_paths.h"
#include "client/core/music/song_rows.h"
#include "tests/fakes/fake_music_client_paths.h"
#include "toolkit/http/http_request.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    std::vector<double> exchange;
    std::vector<double> parse;
    std::size_t body_bytes = 0;
    std::size_t rows = 0;
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

Figures measure(const std::string& url, const SongAnswerShape& shape, int page_size, int rounds) {
    Figures figures;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        const HttpResponse response = http_request(url, 0);
        figures.exchange.push_back(ms_since(start));
        const auto parse_start = Clock::now();
        const SongPage page = read_song_page(response.body, shape, 0, page_size);
        figures.parse.push_back(ms_since(parse_start));
        figures.body_bytes = response.body.size();
        figures.rows = page.rows.size();
    }
    return figures;
}

void print(const char* what, const Figures& f) {
    std::printf("%s: http exchange median %.3f ms, p90 %.3f ms (%zu bytes)\n", what,
                percentile(f.exchange, 0.5), percentile(f.exchange, 0.9), f.body_bytes);
    std::printf("%s: json parse + rows median %.3f ms, p90 %.3f ms (%zu rows)\n", what,
                percentile(f.parse, 0.5), percentile(f.parse, 0.9), f.rows);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    fakes::FakeMusicClientPaths service;
    if (!service.ok()) {
        std::fprintf(stderr, "the fake music service did not start\n");
        return 1;
    }
    // Names of the length and script real answers carry.
    service.set_search_results("晴天", service.add_numbered_songs(186000, 50, "晴天 (Live版本)"));
    fakes::FakePlaylist playlist;
    playlist.id = "3778678";
    playlist.name = "热歌榜";
    playlist.track_ids = service.add_numbered_songs(2000000, 1000, "热门歌曲的名字");
    service.add_playlist(playlist);

    const Figures search =
        measure(search_url(service.base_url(), "晴天", 50, 0), kSearchAnswerShape, 50, rounds);
    const Figures tracks = measure(playlist_tracks_url(service.base_url(), playlist.id, 1000, 0),
                                   kTrackAnswerShape, 1000, std::max(1, rounds / 4));
    print("search page of 50 songs", search);
    print("playlist page of 1000 tracks", tracks);
    return search.rows == 50 && tracks.rows == 1000 ? 0 : 1;
}
