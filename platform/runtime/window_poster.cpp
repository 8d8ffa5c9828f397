#include "platform/runtime/window_poster.h"

#include <QCoreApplication>
#include <QPointer>
#include <mutex>

namespace quarvel::runtime {
namespace {

// Workers post through this receiver; it is cleared under the lock before the event loop
// goes, so late tasks are dropped instead of touching a dead loop.
std::mutex g_post_mutex;
QPointer<QObject> g_receiver;

}  // namespace

void bind_window_thread() {
    std::lock_guard<std::mutex> lock(g_post_mutex);
    g_receiver = QCoreApplication::instance();
}

void unbind_window_thread() {
    std::lock_guard<std::mutex> lock(g_post_mutex);
    g_receiver = nullptr;
}

WindowPoster make_window_poster() {
    return [](WindowTask task) {
        if (!task) return;
        std::lock_guard<std::mutex> lock(g_post_mutex);
        if (!g_receiver) return;
        QMetaObject::invokeMethod(g_receiver.data(), std::move(task), Qt::QueuedConnection);
    };
}

}  // namespace quarvel::runtime
