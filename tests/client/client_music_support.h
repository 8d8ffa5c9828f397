#pragma once
// What the tests of the main window's music side share: the program whose music host is a fake
// music service on 127.0.0.1, downloads going into the test's
// folder and the request interval measured on a clock the test moves; the listener's input
// (clicks, keys, double clicks) raised as the user makes it; and waiting until the music core
// and the list fills are done.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <chrono>
#include <string>
#include <vector>

#include "client/forms/client_main_names.h"
#include "client/forms/client_music_view.h"
#include "platform/ui/qt_bridge.h"
#include "tests/client/client_window_support.h"
#include "tests/fakes/fake_music_service.h"
#include "tests/fakes/widget_input.h"

namespace quarvel::testing {

class ClientMusicTest : public ClientWindowTest {
  protected:
    void SetUp() override {
        ClientWindowTest::SetUp();
        ASSERT_TRUE(service.ok());
        ui::test_hooks::set_cursor_position(ui::Point{400, 300});
    }

    // The program, its music host at the fake service.
    void open_music_window(const std::string& nickname = "小明") {
        write_settings("[Wind]\n用户名=" + nickname +
                       "\nmusic_host=127.0.0.1:" + std::to_string(service.port()) + "\n");
        open();
        music().downloader.set_desktop(desktop());
        music().requester.set_clock([this] { return now; });
    }

    ClientMusic& music() { return app().music(); }
    ClientMusicView& view() { return app().music_view(); }
    ClientMusicControls& controls() { return app().music_controls(); }
    std::filesystem::path desktop() const { return dir_.path() / "桌面"; }

    void click(std::string_view control) {
        form().raise(ui::UiEvent{.kind = ui::EventKind::Click, .control = std::string(control)});
    }
    // A double click on a row of a list, as the list reports it.
    void double_click_row(std::string_view list, int row) {
        form().raise(ui::UiEvent{.kind = ui::EventKind::DoubleClick,
                                 .control = std::string(list),
                                 .argument = ui::kHitRow,
                                 .row = row});
    }
    void right_click_row(std::string_view list, int row) {
        form().raise(ui::UiEvent{.kind = ui::EventKind::RightClick,
                                 .control = std::string(list),
                                 .argument = ui::kHitRow,
                                 .row = row});
    }
    // A key pressed and let go in the search box, through the real edit.
    void key_in_search_box(Qt::Key key, bool release = true) {
        QWidget* w = ui::widget_of(form().control(main_names::kSearchBox));
        ui::testing::send_key(w, QEvent::KeyPress, key, 0);
        if (!release) return;
        ui::testing::send_key(w, QEvent::KeyRelease, key, 0);
        // A release counts once no repeat followed it.
        ui::test_hooks::advance_clocks(ui::kKeyRepeatSettleMs);
    }
    // The box's text replaced as the listener types it.
    void type_in_search_box(const std::string& text) {
        auto* w = ui::widget_of(form().control(main_names::kSearchBox));
        w->setFocus();
        QKeyEvent select_all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(w, &select_all);
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromStdString(text));
        QApplication::sendEvent(w, &typed);
    }

    // Waits until no web call of the music core is out, every answer posted to the window has
    // been handled and both lists are filled.
    bool settle() {
        const auto idle = [this] {
            const ClientMusic& m = music();
            return !m.search.searching() && !m.square.loading() && !m.detail.loading() &&
                   m.requester.checks_out() == 0 && m.downloader.downloads_out() == 0 &&
                   !view().filling_search_list() && !view().filling_track_list() &&
                   m.workers.busy() == 0;
        };
        for (int pass = 0; pass < 3; ++pass) {
            if (!pump_until(idle)) return false;
            ui::UiApplication::process_events();
            ui::test_hooks::advance_clocks(1);
        }
        return pump_until(idle);
    }

    // The texts of the notices on the window, oldest first.
    std::vector<std::string> notice_texts() {
        std::vector<std::string> found;
        const std::string prefix = std::string(main_names::kNoticeTemplate) + "#";
        for (const std::string& name : form().control_names())
            if (name.rfind(prefix, 0) == 0) found.push_back(form().control(name).text());
        return found;
    }

    // One row of a list: its five cells.
    std::vector<std::string> row_cells(std::string_view list, int row) {
        std::vector<std::string> cells;
        for (int c = 0; c < 5; ++c) cells.push_back(form().list(list).cell_text(row, c));
        return cells;
    }

    fakes::FakeMusicService service;
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
};

}  // namespace quarvel::testing
