// Prints the parse throughput of the JSON library on the callers' real path (UTF-8 bytes of a
// music-service answer, utf8_to_utf16, JsonDocument::parse_utf16) beside RapidJSON and
// nlohmann/json on the same bytes, and the cost of path queries on a 1,000-song array.

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench_documents.h"
#include "toolkit/json/json_document.h"
#include "base/text/text_encoding.h"

namespace {

using Clock = std::chrono::steady_clock;

// Best wall time of `run` in seconds over enough repetitions to last about `budget` seconds.
double best_seconds(const std::function<void()>& run, double budget = 1.0) {
    double best = 1e30, total = 0;
    int rounds = 0;
    while ((total < budget || rounds < 3) && rounds < 1000) {
        const auto start = Clock::now();
        run();
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, s);
        total += s;
        ++rounds;
    }
    return best;
}

volatile std::size_t g_sink = 0;

void compare(const char* name, const std::string& utf8) {
    const double mb = static_cast<double>(utf8.size()) / (1024.0 * 1024.0);
    const quarvel::Bytes utf16 = quarvel::utf8_to_utf16(utf8);

    const double ours = best_seconds([&] {
        quarvel::JsonDocument doc;
        doc.parse_utf16(quarvel::utf8_to_utf16(utf8));
        g_sink = g_sink + static_cast<std::size_t>(doc.get_count_utf16());
    });
    const double ours_parse_only = best_seconds([&] {
        quarvel::JsonDocument doc;
        doc.parse_utf16(utf16);
        g_sink = g_sink + static_cast<std::size_t>(doc.get_count_utf16());
    });
    const double convert_only =
        best_seconds([&] { g_sink = g_sink + quarvel::utf8_to_utf16(utf8).size(); });
    const double rapid = best_seconds([&] {
        rapidjson::Document doc;
        doc.Parse(utf8.data(), utf8.size());
        g_sink = g_sink + (doc.HasParseError() ? 0 : doc.MemberCount());
    });
    const double nlohmann_time = best_seconds([&] {
        const auto doc = nlohmann::json::parse(utf8);
        g_sink = g_sink + doc.size();
    });

    std::printf("\n%s: %.2f MB of UTF-8\n", name, mb);
    std::printf("  %-44s %8.1f MB/s  %7.2f ms\n", "JsonDocument (utf8_to_utf16 + parse_utf16)",
                mb / ours, ours * 1e3);
    std::printf("  %-44s %8.1f MB/s  %7.2f ms\n", "  of which utf8_to_utf16", mb / convert_only,
                convert_only * 1e3);
    std::printf("  %-44s %8.1f MB/s  %7.2f ms\n", "  parse_utf16 alone", mb / ours_parse_only,
                ours_parse_only * 1e3);
    std::printf("  %-44s %8.1f MB/s  %7.2f ms\n", "RapidJSON Document::Parse", mb / rapid,
                rapid * 1e3);
    std::printf("  %-44s %8.1f MB/s  %7.2f ms\n", "nlohmann::json::parse", mb / nlohmann_time,
                nlohmann_time * 1e3);
    std::printf("  ratios: JsonDocument is %.2fx the time of RapidJSON, %.2fx of nlohmann/json\n",
                ours / rapid, ours / nlohmann_time);
}

void path_queries() {
    const std::string utf8 = quarvel::bench::make_song_array(1000);
    quarvel::JsonDocument doc;
    if (!doc.parse_utf8(utf8)) {
        std::printf("song array did not parse\n");
        return;
    }
    std::printf("\nPath queries on {\"songs\":[1,000 songs of 5 artists]} (%.0f KB)\n",
                static_cast<double>(utf8.size()) / 1024.0);
    std::printf("  %-8s %22s %30s\n", "index", "get_text_utf16 (ns)",
                "with path built by caller (ns)");
    for (const int index : {0, 1, 10, 100, 500, 999}) {
        const std::string text = "songs[" + std::to_string(index) + "].ar[3].name";
        const quarvel::Bytes path = quarvel::utf8_to_utf16(text);
        constexpr int kQueries = 20000;
        const double query = best_seconds(
            [&] {
                for (int q = 0; q < kQueries; ++q)
                    g_sink = g_sink + doc.get_text_utf16(path).size();
            },
            0.3);
        const double built = best_seconds(
            [&] {
                for (int q = 0; q < kQueries; ++q) {
                    const quarvel::Bytes p =
                        quarvel::utf8_to_utf16("songs[" + std::to_string(index) + "].ar[3].name");
                    g_sink = g_sink + quarvel::utf16_to_utf8(doc.get_text_utf16(p)).size();
                }
            },
            0.3);
        std::printf("  %-8d %22.0f %30.0f\n", index, query / kQueries * 1e9,
                    built / kQueries * 1e9);
    }
    // A whole walk as the callers do it: one path per element.
    const double walk = best_seconds([&] {
        const int count = doc.get_count_utf16(quarvel::utf8_to_utf16("songs"));
        for (int i = 0; i < count; ++i) {
            g_sink = g_sink + doc.get_text_utf16(quarvel::utf8_to_utf16(
                                                     "songs[" + std::to_string(i) + "].ar[3].name"))
                                  .size();
        }
    });
    std::printf("  walking all 1,000 songs one path each: %.3f ms\n", walk * 1e3);
}

}  // namespace

int main() {
    compare("Search result (~500 KB)", quarvel::bench::make_search_result(500 * 1024));
    compare("Playlist (~5 MB)", quarvel::bench::make_playlist(5 * 1024 * 1024));
    path_queries();
    return 0;
}
