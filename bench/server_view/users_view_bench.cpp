// What one join and one leave cost the server's window, however many listeners are online: on
// the real main window (offscreen), the link service's user rows hold 10 listeners, then 1,000;
// one listener joins and leaves again, `rounds` times. The window's part of each (what the
// service tells the window, down to the user list's cells) and the repaint after it (the rows
// on show painted, as the window does once the event loop comes round) are timed apart; the
// broadcasts to the listeners are the link's and not timed here. Prints the medians and p90s,
// the rows the list visited per round, and the load average before and after.
//
//   users_view_bench [rounds=200]

#include <stdlib.h>

#include <QAbstractScrollArea>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/proc_stats.h"
#include "platform/ini/ini_file.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/ui_application.h"
#include "server/core/server_globals.h"
#include "server/forms/server_application.h"
#include "server/forms/server_main_names.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel::testing {

// The service's user rows as they stand: the bench plants the listeners already online without
// a connection each, as the link service's tests plant rows.
class LinkServicePeer {
  public:
    static OnlineUsers& users(LinkService& service) { return service.users_; }
};

}  // namespace quarvel::testing

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;
using bench::percentile;
using bench::us_since;

std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

OnlineUser listener(int i) {
    return OnlineUser{
        .handle = 100000 + i,
        .nickname = "听众" + std::to_string(i),
        .address = "192.168." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1),
        .login_time = "2024-5-1 20:15:" + std::to_string(i % 60)};
}

// ---- How the service tells the window ----------------------------------------------------
// One row at a time: the row that joined (the last) and the row that left.
void tell_joined(ServerApplication& app, int row, const OnlineUser& user) {
    app.user_joined(row, user);
}
void tell_left(ServerApplication& app, int row) {
    app.user_left(row);
}

struct Figures {
    std::vector<double> join_us, join_paint_us, leave_us, leave_paint_us;
    double visits = 0;  // per round
};

Figures time_rounds(ServerApplication& app, int online, int rounds) {
    OnlineUsers& users = testing::LinkServicePeer::users(app.link_service());
    ui::SuperList list = app.window().form().list(server_names::kUserList);
    QWidget* viewport = static_cast<QAbstractScrollArea*>(ui::widget_of(list))->viewport();
    // The listeners already online, shown as their joins showed them.
    while (users.count() > 0) {
        const int last = users.count() - 1;
        users.remove(users.at(last).handle);
        tell_left(app, last);
    }
    for (int i = 0; i < online; ++i) {
        users.add(listener(i));
        tell_joined(app, users.count() - 1, users.rows().back());
    }
    ui::UiApplication::process_events();
    viewport->repaint();

    Figures f;
    const std::size_t visits = list.row_visits();
    for (int r = 0; r < rounds; ++r) {
        const OnlineUser newcomer = listener(online + 1 + r);
        users.add(newcomer);
        const int row = users.count() - 1;
        auto start = Clock::now();
        tell_joined(app, row, users.at(row));
        f.join_us.push_back(us_since(start));
        start = Clock::now();
        viewport->repaint();
        f.join_paint_us.push_back(us_since(start));

        users.remove(newcomer.handle);
        start = Clock::now();
        tell_left(app, row);
        f.leave_us.push_back(us_since(start));
        start = Clock::now();
        viewport->repaint();
        f.leave_paint_us.push_back(us_since(start));
    }
    f.visits = static_cast<double>(list.row_visits() - visits) / rounds;
    if (list.row_count() != online)
        std::printf("the list holds %d rows, not %d\n", list.row_count(), online);
    return f;
}

void print(int online, const Figures& f) {
    std::printf(
        "%5d online: join median %8.1f us p90 %8.1f us | leave median %8.1f us p90 %8.1f us | "
        "repaint median %7.1f us | list rows visited per round %.1f\n",
        online, percentile(f.join_us, 0.5), percentile(f.join_us, 0.9), percentile(f.leave_us, 0.5),
        percentile(f.leave_us, 0.9), percentile(f.join_paint_us, 0.5), f.visits);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QUARVEL_AUDIO_SINK", "null", 0);
    ui::UiApplication ui_app(argc, argv);
    // No person answers here, and no service: nothing is fetched from outside this machine.
    ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
    testing::TempDir dir;
    IniFile::parse(bench::kNoServicesSettings).save(dir.path() / "sys.ini");
    std::unique_ptr<ServerGlobals> globals = create_server_globals();
    auto app = [&] {
        ServerApplicationOptions options;
        options.window.settings_file = dir.path() / "sys.ini";
        options.window.key_folder = dir.path() / "keys";
        options.window.local_address = "192.168.1.23";
        options.update.folder = dir.path();
        options.update.check_timeout_ms = 200;
        options.speech.temp_folder = dir.path();
        return std::make_unique<ServerApplication>(*globals, std::move(options));
    }();
    app->start();
    // The user panel open, as the operator opens it with 用户列表: its rows are painted.
    app->window().toggle_panel(server_names::kUserPanel);
    ui::UiApplication::process_events();

    std::printf("one join and one leave, %d rounds each (offscreen); load average %s\n", rounds,
                load_average().c_str());
    for (int online : {10, 1000}) print(online, time_rounds(*app, online, rounds));
    std::printf("load average %s\n", load_average().c_str());
    app.reset();
    free_server_globals(globals);
    return 0;
}
