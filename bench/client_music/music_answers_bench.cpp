// The client's two largest music answers against the fake music service on 127.0.0.1, up to the
// filled list: a search page of 50 songs and a playlist page of 1,000 tracks. The track page is
// as large as the service's (about 1 MB): every track record carries the forty members the
// service writes (qualities, album picture, flags) and a privilege record, though the client
// reads four of them. For each, the HTTP exchange, the JSON parse with the row building and the
// list fill are timed apart (the parse alone too, on the same answer in the same round, outside
// the whole way). The whole way is timed from the click on the real main window for the search;
// for the 1,000 tracks, which no page of the window asks at once, it runs from the bench's own
// fetch through the parse to the real fill across passes of the event loop ("fetch to filled
// list"). The longest pass of a fill is what holds the window: it should stay under a frame.
// The track page's parse alone is timed again five times 3 s after the last answer, as a list
// opened a while after the one before finds it. Prints one line per figure: median and 90th
// percentile over the rounds (offscreen).
//
//   music_answers_bench [rounds=100]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/text/text_encoding.h"
#include "bench/support/offscreen_client.h"
#include "bench/support/proc_stats.h"
#include "client/core/music/song_rows.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_music_view.h"
#include "client/forms/song_list_fill.h"
#include "platform/runtime/free_memory_clock.h"
#include "platform/system/memory_release.h"
#include "platform/ui/ui_application.h"
#include "tests/fakes/fake_music_service.h"
#include "toolkit/http/http_request.h"
#include "toolkit/json/json_document.h"
#include "toolkit/music/music_paths.h"

namespace {

using namespace quarvel;
namespace n = main_names;
using Clock = std::chrono::steady_clock;
using bench::percentile;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Series {
    const char* name;
    std::vector<double> values;
};

void print(const char* what, const Series& s, const char* unit = "ms") {
    std::printf("%s: %s median %.3f %s, p90 %.3f %s\n", what, s.name, percentile(s.values, 0.5),
                unit, percentile(s.values, 0.9), unit);
}

// Handles window events until `done` holds; false after ten seconds.
bool pump_until(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > until) return false;
        ui::UiApplication::process_events();
    }
    return true;
}

struct Answer {
    std::vector<SongRow> rows;
    std::string body;
};

// The exchange and the client's reading of one answer (parse and rows), each timed.
Answer fetch_and_parse(const std::string& url, const SongAnswerShape& shape, int page_size,
                       Series& exchange, Series& parse) {
    const auto start = Clock::now();
    HttpResponse response = http_request(url, 0);
    exchange.values.push_back(ms_since(start));
    const auto parse_start = Clock::now();
    SongPage page = read_song_page(response.body, shape, 0, page_size);
    parse.values.push_back(ms_since(parse_start));
    return Answer{std::move(page.rows), std::move(response.body)};
}

// The JSON parse alone, as the client makes it (the UTF-8 body turned into UTF-16 and parsed
// into a document of its own), timed apart from the rest of the round.
void time_json_parse(const std::string& body, Series& json_only) {
    const auto start = Clock::now();
    JsonDocument document;
    document.parse_utf16(utf8_to_utf16(body));
    document.clear();
    json_only.values.push_back(ms_since(start));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The heap as the client sets it up: what an answer costs depends on it.
    set_heap_thresholds();
    ui::UiApplication app(argc, argv);
    runtime::FreeMemoryClock free_memory;
    fakes::FakeMusicService service;
    if (!service.ok()) {
        std::fprintf(stderr, "the fake music service did not start\n");
        return 1;
    }
    // Names of the length and script real answers carry.
    service.set_search_results("晴天", service.add_numbered_songs(186000, 50, "晴天 (Live版本)"));
    fakes::FakePlaylist playlist{.id = "3778678", .name = "热歌榜"};
    playlist.track_ids = service.add_numbered_songs(2000000, 1000, "热门歌曲的名字");
    service.add_playlist(playlist);

    // The main window as a listener has it, its music host at the fake.
    auto client = std::make_unique<bench::OffscreenClient>(
        "[Wind]\nmusic_host=127.0.0.1:" + std::to_string(service.port()) + "\n");
    ui::FormWindow& form = client->app().window().form();
    ClientMusicView& view = client->app().music_view();

    // ---- A search page of 50 songs ----
    Series exchange{"http exchange", {}};
    Series json_only{"json parse alone", {}};
    Series parse{"json parse + rows", {}};
    Series fill{"list fill", {}};
    Series click{"click to filled list", {}};
    std::size_t bytes = 0;
    ui::SuperList search_list = form.list(n::kSearchList);
    const std::string search = search_url(service.base_url(), "晴天", kSearchPageSize, 0);
    for (int i = 0; i < rounds; ++i) {
        const Answer answer = fetch_and_parse(search, kSearchAnswerShape, 50, exchange, parse);
        time_json_parse(answer.body, json_only);
        bytes = answer.body.size();
        search_list.delete_row(-1);
        const auto fill_start = Clock::now();
        append_song_rows(search_list, answer.rows, 0, answer.rows.size());
        fill.values.push_back(ms_since(fill_start));

        // The listener's way: the word in the box, a click on 搜索, the list filled.
        search_list.delete_row(-1);
        ui::UiApplication::process_events();
        form.edit(n::kSearchBox).set_text("晴天");
        const auto click_start = Clock::now();
        form.raise(
            ui::UiEvent{.kind = ui::EventKind::Click, .control = std::string(n::kSearchButton)});
        if (!pump_until(
                [&] { return search_list.row_count() == 50 && !view.filling_search_list(); })) {
            std::fprintf(stderr, "the search list was not filled\n");
            return 1;
        }
        click.values.push_back(ms_since(click_start));
    }
    std::printf("search page of 50 songs (%zu bytes):\n", bytes);
    for (const Series* s : {&exchange, &json_only, &parse, &fill, &click}) print("  search", *s);

    // ---- A playlist page of 1,000 tracks ----
    Series track_exchange{"http exchange", {}};
    Series track_json{"json parse alone", {}};
    Series track_parse{"json parse + rows", {}};
    Series track_fill{"list fill, all passes", {}};
    Series longest_pass{"longest pass of the fill", {}};
    Series passes{"passes", {}};
    Series track_total{"fetch to filled list", {}};
    ui::SuperList tracks = form.list(n::kTrackList);
    const std::string tracks_url = playlist_tracks_url(service.base_url(), playlist.id, 1000, 0);
    SongListFiller filler(form, n::kTrackList);
    const int track_rounds = std::max(1, rounds / 4);
    std::string last_body;
    for (int i = 0; i < track_rounds; ++i) {
        const auto start = Clock::now();
        const Answer answer =
            fetch_and_parse(tracks_url, kTrackAnswerShape, 1000, track_exchange, track_parse);
        bytes = answer.body.size();
        // The fill in its passes, each one timed: between two passes the window paints and
        // handles the listener's input.
        const auto fill_start = Clock::now();
        double longest = 0;
        int count = 0;
        auto pass_start = Clock::now();
        filler.fill(answer.rows);
        longest = ms_since(pass_start);
        ++count;
        while (filler.filling()) {
            int before = tracks.row_count();
            std::this_thread::yield();
            pass_start = Clock::now();
            ui::UiApplication::process_events();
            if (tracks.row_count() != before) {
                longest = std::max(longest, ms_since(pass_start));
                ++count;
            }
        }
        track_fill.values.push_back(ms_since(fill_start));
        longest_pass.values.push_back(longest);
        passes.values.push_back(count);
        track_total.values.push_back(ms_since(start));
        time_json_parse(answer.body, track_json);
        last_body = answer.body;
        if (tracks.row_count() != 1000) {
            std::fprintf(stderr, "the track list holds %d rows\n", tracks.row_count());
            return 1;
        }
    }
    // The same parse for a list opened a while after the last answer: the JSON pool has given
    // back all but its reserve by then, and the tree is written to pages new to the process.
    Series idle_json{"json parse alone, 3 s after the last answer", {}};
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        time_json_parse(last_body, idle_json);
    }
    std::printf("playlist page of 1000 tracks (%zu bytes):\n", bytes);
    for (const Series* s : {&track_exchange, &track_json, &idle_json, &track_parse, &track_fill,
                            &longest_pass, &track_total})
        print("  tracks", *s);
    print("  tracks", passes, "");

    client.reset();
    return 0;
}
