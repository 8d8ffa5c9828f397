#include "platform/ui/ui_application.h"

#include <QApplication>
#include <QPointer>
#include <memory>
#include <mutex>

#include "platform/ui/internal/app_state.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {
namespace {

int g_loaded = 0;

// Workers post through this receiver; it is cleared under the lock before the
// toolkit goes, so late tasks are dropped instead of touching a dead loop.
std::mutex g_post_mutex;
QPointer<QObject> g_receiver;

}  // namespace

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

UiApplication::UiApplication(int& argc, char** argv)
    : impl_(std::make_unique<detail::UiApplicationImpl>()) {
    if (!qApp) impl_->app = std::make_unique<QApplication>(argc, argv);
    // Windows hide to the tray and message boxes come and go: the loop ends
    // when the last form window is closed, not when no widget is visible.
    QApplication::setQuitOnLastWindowClosed(false);
    detail::install_skin();
    std::lock_guard<std::mutex> lock(g_post_mutex);
    g_receiver = qApp;
}

UiApplication::~UiApplication() {
    if (!impl_->app) return;
    {
        std::lock_guard<std::mutex> lock(g_post_mutex);
        g_receiver = nullptr;
    }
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

WindowPoster make_window_poster() {
    return [](WindowTask task) {
        if (!task) return;
        std::lock_guard<std::mutex> lock(g_post_mutex);
        if (!g_receiver) return;
        QMetaObject::invokeMethod(g_receiver.data(), std::move(task), Qt::QueuedConnection);
    };
}

int loaded_window_count() {
    return g_loaded;
}

}  // namespace quarvel::ui
