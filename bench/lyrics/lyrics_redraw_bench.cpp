// Time of one DesktopLyrics::set_text: a new picture of the whole window, the
// line drawn as paths (shadow, outline, fill, and the played part), handed to
// the window. It runs on every lyric line and every progress step, on the
// window thread.
//
//   lyrics_redraw_bench [redraws=300] [width=1920]
//
// Figures: drawing alone (no window), and drawing with a shown window
// including its repaint. Run under QT_QPA_PLATFORM=offscreen or a real display.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/proc_stats.h"
#include "client/core/lyrics/colour_presets.h"
#include "client/core/lyrics/lyrics_settings.h"
#include "client/forms/lyrics/desktop_lyrics.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "client/forms/lyrics/lyrics_handlers.h"
#include "platform/ui/ui_application.h"
#include "platform/ui/vector_path.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

struct Figures {
    double mean_ms = 0;
    double median_ms = 0;
    double p95_ms = 0;
    double max_ms = 0;
};

Figures summarise(std::vector<double> ms) {
    Figures f;
    if (ms.empty()) return f;
    double sum = 0;
    for (double v : ms) sum += v;
    f.mean_ms = sum / static_cast<double>(ms.size());
    f.median_ms = bench::percentile(ms, 0.5);
    f.p95_ms = bench::percentile(ms, 0.95);
    f.max_ms = bench::percentile(ms, 1.0);
    return f;
}

// Chinese characters until the line is about as wide as the window; `first`
// picks where in the pool the line starts, so lines can differ.
std::string full_width_line(int width, const DesktopLyrics& lyrics, std::size_t first) {
    const std::u16string pool = u"我们一起唱这首歌让时光慢慢流过心里的每个角落都是你的声音";
    std::u16string line;
    ui::TextFont font = *lyrics.font();
    std::size_t i = first;
    while (ui::measure_text_line(line + pool[i % pool.size()], font).width < width * 0.95f) {
        line += pool[i % pool.size()];
        ++i;
    }
    std::string utf8;
    for (char16_t unit : line) {
        // Every character of the pool lies in the BMP and outside ASCII.
        utf8 += static_cast<char>(0xE0 | (unit >> 12));
        utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
    return utf8;
}

// New lines: each set_text gets another line than the one before (as every
// lyric change does). Progress steps: one line, the progress moving on.
enum class Feed { NewLines, ProgressSteps };

Figures run(DesktopLyrics& lyrics, const std::string (&lines)[2], Feed feed, int redraws,
            bool pump_events) {
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(redraws));
    for (int i = 0; i < redraws; ++i) {
        const std::string& line = feed == Feed::NewLines ? lines[i % 2] : lines[0];
        int progress = feed == Feed::NewLines ? 0 : i % 101;
        auto start = Clock::now();
        lyrics.set_text(line, progress);
        if (pump_events) ui::UiApplication::process_events();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return summarise(std::move(ms));
}

void print(const char* what, const Figures& f) {
    std::printf("%-44s mean %6.2f ms  median %6.2f ms  p95 %6.2f ms  max %6.2f ms\n", what,
                f.mean_ms, f.median_ms, f.p95_ms, f.max_ms);
}

}  // namespace

int main(int argc, char** argv) {
    int redraws = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    int width = argc > 2 ? std::max(100, std::atoi(argv[2])) : 1920;
    int app_argc = 1;
    ui::UiApplication app(app_argc, argv);

    DesktopLyricsDisplay display;
    DesktopLyrics& lyrics = display.lyrics();
    if (!lyrics.create(width, kLyricsWindowHeight)) {
        std::fprintf(stderr, "no window could be made\n");
        return 1;
    }
    LyricsSettings settings;
    apply_colour_preset(display, settings, 0);
    lyrics.set_font("", 50, true);
    const std::string lines[2] = {full_width_line(width, lyrics, 0),
                                  full_width_line(width, lyrics, 7)};
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("window %d x %d, 50 px bold, %zu characters, %d redraws, platform %s\n", width,
                kLyricsWindowHeight, lines[0].size() / 3, redraws, platform ? platform : "default");

    run(lyrics, lines, Feed::NewLines, 20, true);  // warm the glyph caches
    lyrics.show();
    print("new lines, window shown and repainted",
          run(lyrics, lines, Feed::NewLines, redraws, true));
    print("progress steps, window shown and repainted",
          run(lyrics, lines, Feed::ProgressSteps, redraws, true));
    lyrics.hide();
    print("new lines, window hidden", run(lyrics, lines, Feed::NewLines, redraws, false));
    lyrics.destroy();
    print("new lines, drawing only (no window)",
          run(lyrics, lines, Feed::NewLines, redraws, false));
    return 0;
}
