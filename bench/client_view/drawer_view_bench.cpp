// What a join and a leave cost the window thread in the drawer's user list, with 10 and with
// 1,000 listeners online. The server sends the whole list (在线用户) on every join and leave;
// here it comes as the link hands it over, through the client's dispatcher and core to the real
// main window's drawer (offscreen). Each round: one listener joins (the list with one more),
// then leaves (the list as it was). The dispatch (the core's and the list's own work) and the
// repaint after it (the rows on show painted, as the window does once the event loop comes
// round) are timed apart, and so is reading the whole list from the message alone, which every
// join costs whatever the view does. Prints the medians per join and per leave and the rows
// the list visited per round (its places worked out, its rows looked at to paint).
//
//   drawer_view_bench [rounds=200]

#include <stdlib.h>

#include <QAbstractScrollArea>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/offscreen_client.h"
#include "bench/support/proc_stats.h"
#include "client/core/link/client_link.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/form_window.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/ui_application.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
namespace n = main_names;
using Clock = std::chrono::steady_clock;
using bench::percentile;
using bench::us_since;

// 在线用户 as the server sends it, the nicknames in its list order.
LinkClientEvent online_users(const std::vector<std::string>& names) {
    return LinkClientEvent{
        LinkClientEventKind::data,
        build_link_message(link_name::kOnlineUsers, build_online_user_list_payload(names))};
}

struct Figures {
    std::vector<double> join_us;
    std::vector<double> leave_us;
    std::vector<double> repaint_us;
    std::vector<double> read_us;  // reading the list alone: what no view can save
    double visits = 0;            // per round
};

Figures time_rounds(int rounds, int online, ClientLink& link, const ui::SuperList& users) {
    std::vector<std::string> names;
    for (int i = 0; i < online; ++i) names.push_back("听众" + std::to_string(i));
    std::vector<std::string> joined = names;
    joined.push_back("新来的");
    const LinkClientEvent before = online_users(names);
    const LinkClientEvent after_join = online_users(joined);
    QWidget* viewport = static_cast<QAbstractScrollArea*>(ui::widget_of(users))->viewport();

    link.dispatch_server_message(before);
    viewport->repaint();
    Figures f;
    const std::size_t visits = users.row_visits();
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        link.dispatch_server_message(after_join);
        f.join_us.push_back(us_since(start));
        start = Clock::now();
        viewport->repaint();
        f.repaint_us.push_back(us_since(start));
        start = Clock::now();
        link.dispatch_server_message(before);
        f.leave_us.push_back(us_since(start));
        viewport->repaint();
        std::string name;
        Bytes payload;
        start = Clock::now();
        split_link_message(after_join.data, name, payload);
        const std::size_t read = parse_online_user_list_payload(payload).size();
        f.read_us.push_back(us_since(start));
        if (read != joined.size()) std::printf("the list read back wrong\n");
    }
    f.visits = static_cast<double>(users.row_visits() - visits) / rounds;
    return f;
}

void print(int online, const Figures& f, int rows) {
    std::printf(
        "%5d online: join median %8.1f us p90 %8.1f us | leave median %8.1f us p90 %8.1f us | "
        "reading the list alone %7.1f us | repaint median %7.1f us | rows %4d | list rows "
        "visited per round %.1f\n",
        online, percentile(f.join_us, 0.5), percentile(f.join_us, 0.9), percentile(f.leave_us, 0.5),
        percentile(f.leave_us, 0.9), percentile(f.read_us, 0.5), percentile(f.repaint_us, 0.5),
        rows, f.visits);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::UiApplication app(argc, argv);
    // No service answers, so no picture is fetched.
    auto client = std::make_unique<bench::OffscreenClient>(bench::kNoServicesSettings);
    ui::UiApplication::process_events();
    // The drawer open on its user list, as the listener looks at it.
    ClientMainWindow& window = client->app().window();
    window.toggle_side_drawer(n::kUsersPage);
    while (window.side_drawer_sliding()) {
        ui::UiApplication::process_events();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ClientLink& link = client->app().link();
    const ui::SuperList users = window.form().list(n::kUserList);
    std::printf("one join and one leave, %d rounds each (offscreen)\n", rounds);
    for (const int online : {10, 1000}) {
        const Figures f = time_rounds(rounds, online, link, users);
        print(online, f, users.row_count());
    }
    client.reset();
    return 0;
}
