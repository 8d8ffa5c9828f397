#pragma once
// Helpers the ui tests share: pretend-user mouse and key input on widgets.

#include <QPoint>
#include <QWidget>

namespace quarvel::ui::testing {

// Left press and release at a point of the widget (the widget's centre by default).
void click(QWidget* w, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton);
void double_click(QWidget* w, QPoint at);
void press(QWidget* w, QPoint at, QPoint global);
void move_to(QWidget* w, QPoint at, QPoint global, Qt::MouseButtons buttons);
void release(QWidget* w, QPoint at, QPoint global);
void type_text(QWidget* w, const QString& text);

}  // namespace quarvel::ui::testing
