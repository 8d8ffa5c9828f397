// Feeds chat lines into the server's real log box through the main window's log routine, as a
// busy chat room does all day, and prints the resident memory after each simulated minute.
// The log keeps a bounded number of lines, so memory must level off: the goal is an RSS growth
// under 5 % from minute 2 to the end. "unbounded" lifts the bound to show the difference.
//
//   log_soak_bench [minutes=10] [lines per minute=6000] [unbounded]
//
// Run it from a Release build with QT_QPA_PLATFORM=offscreen (a sanitizer build keeps freed
// memory in quarantine and grows for that reason alone).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/ui/test_hooks.h"
#include "platform/ui/ui_application.h"
#include "server/core/server_globals.h"
#include "server/forms/server_main_names.h"
#include "server/forms/server_main_window.h"

namespace {

using namespace quarvel;

double rss_mib() {
    std::ifstream statm("/proc/self/statm");
    long pages_total = 0;
    long pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return static_cast<double>(pages_resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// A chat line as the link service logs it: "【nickname】:text", of varying length.
std::string chat_line(long n) {
    static const char* const kTexts[] = {
        "大家好",
        "这首歌真好听，谁点的？",
        "下一首能不能来点轻松的",
        "哈哈哈哈哈哈",
        "今天的歌单不错，给点歌的朋友点个赞，继续继续",
        "发送了一个表情",
    };
    return "【听众" + std::to_string(n % 37) + "】:" + kTexts[n % 6] + " #" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 10;
    const long per_minute = argc > 2 ? std::atol(argv[2]) : 6000;
    const bool unbounded = argc > 3 && std::strcmp(argv[3], "unbounded") == 0;
    if (minutes < 2 || per_minute < 1) {
        std::fprintf(stderr, "usage: log_soak_bench [minutes>=2] [lines per minute] [unbounded]\n");
        return 2;
    }

    ui::UiApplication app(argc, argv);
    ui::test_hooks::set_manual_clocks(true);
    ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
    ui::test_hooks::set_system_tray_available(false);

    ServerGlobals globals;
    ServerWindowOptions options;  // no settings file: nothing is read or written
    options.local_address = "192.168.1.23";
    ServerMainWindow window(globals, options);
    if (unbounded) window.form().edit(server_names::kLogBox).set_max_lines(0);
    window.show();
    ui::UiApplication::process_events();

    std::printf("log soak: %d simulated minutes, %ld chat lines a minute, log %s\n", minutes,
                per_minute, unbounded ? "unbounded" : "bounded");
    std::printf("minute  lines      RSS MiB   vs minute 2\n");
    const auto start = std::chrono::steady_clock::now();
    double at_minute_2 = 0;
    long n = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        for (long i = 0; i < per_minute; ++i, ++n) {
            window.log(chat_line(n));
            // Let the window lay out and paint now and then, as the event loop would.
            if (n % 100 == 0) ui::UiApplication::process_events();
        }
        ui::UiApplication::process_events();
        const double rss = rss_mib();
        if (minute == 2) at_minute_2 = rss;
        if (minute < 2) {
            std::printf("%6d %7ld %11.1f\n", minute, n, rss);
        } else {
            std::printf("%6d %7ld %11.1f %+10.1f %%\n", minute, n, rss,
                        (rss - at_minute_2) / at_minute_2 * 100.0);
        }
        std::fflush(stdout);
    }
    const double growth = (rss_mib() - at_minute_2) / at_minute_2 * 100.0;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("RSS growth from minute 2 to the end: %+.1f %% (goal: under 5 %%); %.1f s\n",
                growth, seconds);
    window.close_main_window();
    return growth < 5.0 ? 0 : 1;
}
