#pragma once
// Pretend-user mouse and key input, sent straight to a widget as the desktop would send it.

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace quarvel::ui::testing {

inline void send_mouse(QWidget* w, QEvent::Type type, QPoint at, QPoint global,
                       Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(global), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Press and release at a point of the widget (the widget's centre by default).
inline void click(QWidget* w, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton) {
    if (at == QPoint(-1, -1)) at = w->rect().center();
    const QPoint g = w->mapToGlobal(at);
    send_mouse(w, QEvent::MouseButtonPress, at, g, button, button);
    send_mouse(w, QEvent::MouseButtonRelease, at, g, button, Qt::NoButton);
}

inline void double_click(QWidget* w, QPoint at) {
    const QPoint g = w->mapToGlobal(at);
    send_mouse(w, QEvent::MouseButtonPress, at, g, Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, at, g, Qt::LeftButton, Qt::NoButton);
    send_mouse(w, QEvent::MouseButtonDblClick, at, g, Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, at, g, Qt::LeftButton, Qt::NoButton);
}

// The left button's steps one by one, at a point of the widget and of the screen.
inline void press(QWidget* w, QPoint at, QPoint global) {
    send_mouse(w, QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton);
}
inline void move_to(QWidget* w, QPoint at, QPoint global, Qt::MouseButtons buttons) {
    send_mouse(w, QEvent::MouseMove, at, global, Qt::NoButton, buttons);
}
inline void release(QWidget* w, QPoint at, QPoint global) {
    send_mouse(w, QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton);
}

inline void type_text(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &up);
    }
}

// A key going down or up, stamped with the desktop's `time` (ms); `marked` when the toolkit
// marks it as a repeat.
inline void send_key(QWidget* w, QEvent::Type type, int key, unsigned long long time,
                     bool marked = false) {
    const QString text = key == Qt::Key_Return ? QStringLiteral("\r") : QString();
    QKeyEvent e(type, key, Qt::NoModifier, text, marked);
    e.setTimestamp(time);
    QApplication::sendEvent(w, &e);
}

}  // namespace quarvel::ui::testing
