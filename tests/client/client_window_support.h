#pragma once
// What the client's window tests share: the test runtime with strict control names, the program
// object with its main window in a folder of its own, and waiting for fetched answers.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/text/text_encoding.h"
#include "client/core/client_globals.h"
#include "client/forms/client_application.h"
#include "client/forms/client_chat_list.h"
#include "client/forms/client_main_names.h"
#include "client/forms/client_main_window.h"
#include "client/forms/client_update.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "platform/ini/ini_file.h"
#include "platform/runtime/window_poster.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/test_hooks.h"
#include "platform/ui/ui_application.h"
#include "tests/fakes/temp_dir.h"
#include "tests/fakes/ui_test_environment.h"
#include "tests/fakes/wire_bytes.h"

namespace quarvel::testing {

// Handles window events (answers of worker threads among them) until `done` holds; false when
// the limit passed first. The limit only guards against a hang.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        ui::UiApplication::process_events();
        // Continuations due "at the next pass" run on the manual clocks.
        ui::test_hooks::advance_clocks(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What an update file holds.
struct UpdateFileValues {
    std::string version{};
    std::string address = "http://127.0.0.1:1/none.exe";
    std::string notes = "新增聊天表情|修复歌词闪烁|更快连接";
    // The avatar and notice keys stand before the name: "管理员=" must not match them.
    std::string admin_avatar{};
    std::string admin_notice = "周五晚八点开歌会";
    std::string admin_name = "管理员小王";
};

// An update file as the update host serves it (GBK). An empty version leaves its key out.
inline std::string update_file(const UpdateFileValues& v) {
    std::string text = "旧公告\r\n////开始\r\n";
    if (!v.version.empty()) text += "最新版本=" + v.version + "</P>\r\n";
    text += "更新说明=" + v.notes + "</P>\r\n程序公告=欢迎使用</P>\r\n";
    if (!v.admin_avatar.empty()) text += "管理员头像=" + v.admin_avatar + "</P>\r\n";
    text += "管理员公告=" + v.admin_notice + "</P>\r\n";
    if (!v.admin_name.empty()) text += "管理员=" + v.admin_name + "</P>\r\n";
    text += "更新地址=" + v.address + "</P>\r\n////结束\r\n";
    return utf8_to_gbk(text);
}

// The update check at start-up as client_main makes it, its files in `folder`.
inline ClientUpdateOptions update_options(const std::filesystem::path& folder) {
    ClientUpdateOptions update;
    update.folder = folder;
    update.poster = runtime::make_window_poster();
    return update;
}

// A lyrics window that notes each call the client makes, in order: "create", "font 微软雅黑 30
// bold", "preset 7", "redraw", "text 一行", "show", "hide".
class RecordingLyrics : public LyricsDisplay {
  public:
    explicit RecordingLyrics(std::vector<std::string>& calls) : calls_(calls) {}
    void create() override { calls_.push_back("create"); }
    void set_font(const std::string& face, int size, bool bold) override {
        calls_.push_back("font " + face + " " + std::to_string(size) + (bold ? " bold" : ""));
    }
    void apply_preset(int preset) override { calls_.push_back("preset " + std::to_string(preset)); }
    void redraw() override { calls_.push_back("redraw"); }
    void set_text(const std::string& text) override { calls_.push_back("text " + text); }
    void show() override { calls_.push_back("show"); }
    void hide() override { calls_.push_back("hide"); }

  private:
    std::vector<std::string>& calls_;
};

class ClientWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        globals_ = create_client_globals(runtime::make_window_poster());
        ui::test_hooks::set_message_box_hook([this](const ui::test_hooks::MessageBoxCall& call) {
            boxes.push_back(call);
            return 1;
        });
        ui::test_hooks::set_menu_hook([this](const ui::test_hooks::MenuCall& call) {
            menus.push_back(call);
            return -1;
        });
        ui::test_hooks::set_system_tray_available(true);
    }
    void TearDown() override {
        app_.reset();
        free_client_globals(globals_);
        ui::test_hooks::set_message_box_hook([](const auto&) { return 1; });
        ui::test_hooks::set_menu_hook([](const auto&) { return -1; });
        ui::test_hooks::set_system_tray_available(std::nullopt);
        ui::test_hooks::set_cursor_position(std::nullopt);
        ui::close_tip();
    }

    std::filesystem::path settings_file() const { return dir_.path() / "pz.ini"; }
    std::filesystem::path lock_file() const { return dir_.path() / "lock" / "Uzjhxks.lock"; }

    // The program in the test's folder, its start-up run; `options` holds what the test sets
    // (the lyrics window, the update check, the time of day).
    ClientApplication& open(ClientAppOptions options = {}) {
        options.window.settings_file = settings_file();
        options.window.lock_file = lock_file();
        options.window.log = [this](const std::string& line) { log_lines.push_back(line); };
        app_ = std::make_unique<ClientApplication>(*globals_, std::move(options));
        app_->start();
        return *app_;
    }
    void write_settings(const std::string& utf8_body) {
        write_bytes(settings_file(), IniFile::parse(utf8_body).serialize());
    }
    // The chat's text bubbles as "name|text|avatar": the avatar is "avatar" when it holds the
    // bytes of `avatar`, "none" when there is none.
    std::vector<std::string> bubbles(const std::string& avatar) {
        std::vector<std::string> out;
        if (!app_) return out;
        for (const ChatRow& row : app().chat().room().rows()) {
            if (row.kind != ChatRowKind::kText) continue;
            out.push_back(row.name + "|" + row.text + "|" +
                          (row.avatar == avatar ? "avatar"
                           : row.avatar.empty() ? "none"
                                                : "?"));
        }
        return out;
    }
    ClientGlobals& globals() { return *globals_; }
    ClientApplication& app() { return *app_; }
    ClientMainWindow& window() { return app_->window(); }
    ui::FormWindow& form() { return app_->window().form(); }
    // An element event on a chat row's element of that id.
    void chat_element(int row, int element_id, int code) {
        const ChatRowLayout layout = chat_row_layout(app().chat().room().rows()[row]);
        form().raise(ui::UiEvent{.kind = ui::EventKind::Element,
                                 .control = std::string(main_names::kChatList),
                                 .code = code,
                                 .row = row,
                                 .column = 0,
                                 .element = layout.index_of(element_id)});
    }

    TempDir dir_;
    std::unique_ptr<ClientGlobals> globals_;
    std::unique_ptr<ClientApplication> app_;
    std::vector<ui::test_hooks::MessageBoxCall> boxes;
    std::vector<ui::test_hooks::MenuCall> menus;
    std::vector<std::string> log_lines;
};

}  // namespace quarvel::testing
