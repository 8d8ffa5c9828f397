// The Qt application every ui test runs in (offscreen), and input helpers.
#include "tests/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <memory>

#include "platform/ui/ui_application.h"

namespace quarvel::ui::testing {
namespace {

class UiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { app_ = std::make_unique<UiApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[9] = "ui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<UiApplication> app_;
};

[[maybe_unused]] auto* const g_env = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

void send_mouse(QWidget* w, QEvent::Type type, QPoint at, QPoint global, Qt::MouseButton button,
                Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

}  // namespace

void click(QWidget* w, QPoint at, Qt::MouseButton button) {
    if (at == QPoint(-1, -1)) at = w->rect().center();
    QPoint g = w->mapToGlobal(at);
    send_mouse(w, QEvent::MouseButtonPress, at, g, button, button);
    send_mouse(w, QEvent::MouseButtonRelease, at, g, button, Qt::NoButton);
}

void double_click(QWidget* w, QPoint at) {
    QPoint g = w->mapToGlobal(at);
    send_mouse(w, QEvent::MouseButtonPress, at, g, Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, at, g, Qt::LeftButton, Qt::NoButton);
    send_mouse(w, QEvent::MouseButtonDblClick, at, g, Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, at, g, Qt::LeftButton, Qt::NoButton);
}

void press(QWidget* w, QPoint at, QPoint global) {
    send_mouse(w, QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton);
}

void move_to(QWidget* w, QPoint at, QPoint global, Qt::MouseButtons buttons) {
    send_mouse(w, QEvent::MouseMove, at, global, Qt::NoButton, buttons);
}

void release(QWidget* w, QPoint at, QPoint global) {
    send_mouse(w, QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton);
}

void type_text(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &up);
    }
}

}  // namespace quarvel::ui::testing
