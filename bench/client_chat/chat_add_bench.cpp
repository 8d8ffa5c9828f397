// What one more row costs the chat, however many came before it: a client left running for a
// week has met thousands of now-playing cards. On the real main window (offscreen), one card is
// added to a chat that holds 10 rows, and to one that has had 10,000 cards added before; and one
// row is added to the list control itself holding 10 rows and 10,000. The add (the chat's and
// the list's own work) and the repaint after it (the rows on show painted, as the window does
// once the event loop comes round) are timed apart; then the row is taken out again, so every
// add meets the same chat. Prints the medians per add, the rows the chat holds, and the rows
// the list visited per round (its places worked out, its rows looked at to paint).
//
//   chat_add_bench [adds=200]

#include <stdlib.h>

#include <QAbstractScrollArea>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/offscreen_client.h"
#include "bench/support/proc_stats.h"
#include "client/core/link/client_chat.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "platform/ui/form_window.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/ui_application.h"

namespace {

using namespace quarvel;
namespace n = main_names;
using Clock = std::chrono::steady_clock;
using bench::percentile;
using bench::us_since;

QWidget* viewport_of(const ui::SuperList& list) {
    return static_cast<QAbstractScrollArea*>(ui::widget_of(list))->viewport();
}

struct Figures {
    std::vector<double> add_us;      // the add itself: the chat's and the list's own work
    std::vector<double> repaint_us;  // the repaint after it
    double visits = 0;               // per round
};

// Times `adds` rounds of: add, repaint (each timed), then take it out again and repaint (not
// timed).
Figures time_adds(int adds, ui::SuperList list, const std::function<void()>& add,
                  const std::function<void()>& take_out) {
    Figures f;
    QWidget* viewport = viewport_of(list);
    viewport->repaint();
    const std::size_t visits = list.row_visits();
    for (int i = 0; i < adds; ++i) {
        auto start = Clock::now();
        add();
        f.add_us.push_back(us_since(start));
        start = Clock::now();
        viewport->repaint();
        f.repaint_us.push_back(us_since(start));
        take_out();
        viewport->repaint();
    }
    // Per round: the add, the taking out and both repaints.
    f.visits = static_cast<double>(list.row_visits() - visits) / adds;
    return f;
}

void print(const char* what, const Figures& f, int rows) {
    std::printf(
        "%-34s add median %7.1f us p90 %7.1f us | repaint median %7.1f us | rows %5d | list "
        "rows visited per round %.1f\n",
        what, percentile(f.add_us, 0.5), percentile(f.add_us, 0.9), percentile(f.repaint_us, 0.5),
        rows, f.visits);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int adds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::UiApplication app(argc, argv);
    // No service answers, so no picture is fetched.
    auto client = std::make_unique<bench::OffscreenClient>(bench::kNoServicesSettings);
    ui::UiApplication::process_events();
    ClientChat& chat = client->app().chat();
    ui::ListBox chat_list = client->app().window().form().list_box(n::kChatList);

    const auto add_card = [&] { chat.add_now_playing_card({}, "晴天", "周杰伦", "小明"); };
    const auto take_last = [&] {
        chat.room().remove_row(static_cast<int>(chat.room().rows().size()) - 1);
    };
    std::printf("one add, %d times each (offscreen)\n", adds);

    // ---- The chat, through the room and its view ----
    chat.room().clear();
    for (int i = 0; i < 10; ++i) add_card();
    const int few_rows = static_cast<int>(chat.room().rows().size());
    print("chat: a card after 10 cards", time_adds(adds, chat_list, add_card, take_last), few_rows);

    chat.room().clear();
    for (int i = 0; i < 10000; ++i) {
        add_card();
        if (i % 100 == 0) ui::UiApplication::process_events();
    }
    const int many_rows = static_cast<int>(chat.room().rows().size());
    print("chat: a card after 10,000 cards", time_adds(adds, chat_list, add_card, take_last),
          many_rows);

    // ---- The list control alone, without the chat's bound ----
    const auto add_row = [&] {
        const int row = chat_list.insert_row(-1, 136);
        chat_list.set_cell_text(row, 0, "晴天");
        chat_list.ensure_visible(row);
    };
    const auto delete_last = [&] { chat_list.delete_row(chat_list.row_count() - 1); };
    chat.room().clear();
    for (int i = 0; i < 10; ++i) add_row();
    print("list: a row after 10 rows", time_adds(adds, chat_list, add_row, delete_last),
          chat_list.row_count());
    for (int i = 10; i < 10000; ++i) add_row();
    print("list: a row after 10,000 rows", time_adds(adds, chat_list, add_row, delete_last),
          chat_list.row_count());
    chat_list.delete_row(-1);
    client.reset();
    return 0;
}
