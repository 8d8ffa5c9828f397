#pragma once
// Inside of LayeredWindow: the top-level widget and the window's flags.

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <string>

namespace quarvel::ui::detail {

class LayeredWindowImpl {
  public:
    // Shapes the window to the picture's visible pixels.
    void update_mask();

    QPointer<QWidget> widget;
    QImage image;
    std::string title;
    bool ended = false;
    bool top_most = true;
    bool hit_move = false;
    bool no_close = false;
    // request_close() is under way: its close counts as the desktop's.
    bool desktop_request = false;

    // Left-button drag in progress.
    bool dragging = false;
    QPoint press_global;
    QPoint origin;
};

}  // namespace quarvel::ui::detail
