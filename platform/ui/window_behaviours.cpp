#include "platform/ui/window_behaviours.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

#include "platform/ui/form_window.h"
#include "platform/ui/hover_tip.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/tray_icon.h"

namespace quarvel::ui {
namespace {

// Follows the mouse with the window while the left button is held. We move the
// window ourselves so dragging works without a window manager's help. Once the mouse has gone
// further than a click's wobble, the press is a drag: the control it began on does not take
// its release as a click (the form's event filter reads the mark).
class DragFollower : public QObject {
  public:
    DragFollower(QWidget* window, QPoint press_global)
        : window_(window), press_(press_global), origin_(window->pos()) {
        window->setProperty("quarvel_dragging", true);
    }
    ~DragFollower() override {
        if (window_) window_->setProperty("quarvel_dragging", QVariant());
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (!window_) {
            deleteLater();
            return false;
        }
        if (event->type() == QEvent::MouseMove) {
            auto* me = static_cast<QMouseEvent*>(event);
            if (!(me->buttons() & Qt::LeftButton)) {
                finish();
                return false;
            }
            follow(me->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            follow(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            finish();
        }
        return false;
    }

  private:
    void follow(QPoint global) {
        if ((global - press_).manhattanLength() >= QApplication::startDragDistance())
            window_->setProperty(detail::kPressDraggedProperty, true);
        window_->move(origin_ + (global - press_));
    }
    void finish() {
        qApp->removeEventFilter(this);
        // The next press may start a drag of its own before this object is gone.
        if (window_) window_->setProperty("quarvel_dragging", QVariant());
        window_ = nullptr;
        deleteLater();
    }
    QPointer<QWidget> window_;
    QPoint press_;
    QPoint origin_;
};

}  // namespace

void minimize_to_tray(FormWindow& window, TrayIcon& tray) {
    if (!TrayIcon::system_tray_available()) {
        // Without a tray the window could never come back from hiding.
        window.minimise();
        return;
    }
    window.hide();
    tray.show();
}

void handle_tray_event(FormWindow& window, TrayIcon& tray, PopupMenu& tray_menu, int event) {
    if (event == kTrayLeftUp) {
        window.restore();
        tray.hide();
    } else if (event == kTrayRightUp) {
        tray_menu.popup(cursor_position(), &window);
    }
}

void drag_main_window(FormWindow& window) {
    auto* impl = window.impl();
    if (!impl || !impl->left_held || impl->press_on_scroll_bar || !impl->top || !qApp) return;
    if (impl->top->property("quarvel_dragging").toBool()) return;
    auto* follower = new DragFollower(impl->top.get(), impl->press_global);
    follower->setParent(impl->top.get());
    qApp->installEventFilter(follower);
}

}  // namespace quarvel::ui
