#include "platform/ui/ui_application.h"

#include <QApplication>
#include <memory>

#include "platform/runtime/window_poster.h"
#include "platform/ui/internal/app_state.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {
namespace {

int g_loaded = 0;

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
