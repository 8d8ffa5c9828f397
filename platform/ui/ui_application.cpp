#include "platform/ui/ui_application.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/window_poster.h"
#include "platform/system/command_line.h"
#include "platform/system/stderr_log.h"
#include "platform/ui/internal/app_state.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {
namespace {

int g_loaded = 0;

constexpr std::string_view kDisplayHint =
    "请在图形桌面中启动（经 ssh 时用 ssh -X），或先启动一个虚拟显示：Xvfb :1 & export DISPLAY=:1";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// While the toolkit starts: what it says is kept back, and a failure to start becomes one
// line of ours and the end of the process, not an abort with the toolkit's page of advice.
std::string g_program;
std::vector<std::string> g_start_messages;
QtMessageHandler g_previous_handler = nullptr;

void start_message_handler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    std::string text = message.toStdString();
    if (context.category && std::string_view(context.category) != "default")
        text = std::string(context.category) + ": " + text;
    if (type != QtFatalMsg) {
        g_start_messages.push_back(text);
        return;
    }
    // The toolkit names the display that did not answer in a warning before its verdict.
    std::string cause = g_start_messages.empty() ? text : g_start_messages.front();
    cause = cause.substr(0, cause.find('\n'));
    const std::string display = environment("DISPLAY");
    std::string line = g_program + ": 无法打开窗口：图形显示" +
                       (display.empty() ? std::string() : " " + display) + "无法使用（" + cause +
                       "）；" + std::string(kDisplayHint) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

std::string missing_display() {
    const std::string platforms = environment("QT_QPA_PLATFORM");
    const bool x11 = !environment("DISPLAY").empty();
    const bool wayland = !environment("WAYLAND_DISPLAY").empty();
    std::string needed;
    if (platforms.empty()) {
        if (x11 || wayland) return {};
        needed = "DISPLAY 和 WAYLAND_DISPLAY 都没有设置";
    } else {
        // A list such as "wayland;xcb" is tried in turn; an entry may carry ":options".
        std::size_t start = 0;
        while (start <= platforms.size()) {
            const std::size_t end = std::min(platforms.find(';', start), platforms.size());
            const std::string entry = platforms.substr(start, end - start);
            const std::string name = entry.substr(0, entry.find(':'));
            if (name == "xcb") {
                if (x11) return {};
            } else if (name.starts_with("wayland")) {
                if (wayland) return {};
            } else if (!name.empty()) {
                return {};  // offscreen, minimal, vnc, eglfs...: no display to name
            }
            start = end + 1;
        }
        needed = "QT_QPA_PLATFORM=" + platforms + " 需要的 DISPLAY 或 WAYLAND_DISPLAY 没有设置";
    }
    return "无法打开窗口：没有图形显示（" + needed + "）；" + std::string(kDisplayHint);
}

std::optional<int> answer_before_start(int argc, char** argv, std::string_view program,
                                       std::string_view usage, std::string_view version) {
    if (std::optional<int> done = answer_command_line(argc, argv, usage, version)) return done;
    if (const std::string why = missing_display(); !why.empty()) {
        log_line_to_stderr(program, why);
        return 1;
    }
    return std::nullopt;
}

namespace detail {

void window_loaded() {
    ++g_loaded;
}

void window_unloaded() {
    if (g_loaded > 0) --g_loaded;
    if (g_loaded == 0 && qApp) QCoreApplication::quit();
}

}  // namespace detail

namespace detail {

// The runtime that started the toolkit owns it; a later one only borrows it.
class UiApplicationImpl {
  public:
    std::unique_ptr<QApplication> app;
};

}  // namespace detail

UiApplication::UiApplication(int& argc, char** argv, std::string_view program)
    : impl_(std::make_unique<detail::UiApplicationImpl>()) {
    if (!qApp) {
        if (!program.empty()) {
            g_program = std::string(program);
            g_previous_handler = qInstallMessageHandler(start_message_handler);
        }
        impl_->app = std::make_unique<QApplication>(argc, argv);
        if (!program.empty()) {
            // Started: what the toolkit said meanwhile is said as it would have been.
            qInstallMessageHandler(g_previous_handler);
            for (const std::string& message : g_start_messages) qWarning("%s", message.c_str());
            g_start_messages.clear();
        }
    }
    // Windows hide to the tray and message boxes come and go: the loop ends
    // when the last form window is closed, not when no widget is visible.
    QApplication::setQuitOnLastWindowClosed(false);
    detail::install_skin();
    runtime::bind_window_thread();
}

UiApplication::~UiApplication() {
    if (!impl_->app) return;
    runtime::unbind_window_thread();
    detail::destroy_tip();
    detail::destroy_slides();
    impl_->app.reset();
}

int UiApplication::run() {
    if (g_loaded == 0 || !qApp) return 0;
    return QApplication::exec();
}

void UiApplication::process_events() {
    if (qApp) QCoreApplication::processEvents();
}

int loaded_window_count() {
    return g_loaded;
}

}  // namespace quarvel::ui
