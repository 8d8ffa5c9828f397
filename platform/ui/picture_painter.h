#pragma once
// Registering drawn pictures (Qt side). A painter draws its picture into the area it is given,
// in the tint the control asks for (icons follow hover and selection states; pictures with
// colours of their own may ignore it). Call on the window thread, before the windows that show
// the pictures are painted.

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <functional>
#include <string_view>

namespace quarvel::ui {

using PicturePainter =
    std::function<void(QPainter& painter, const QRectF& area, const QColor& tint)>;

// Registers (or replaces) the painter of a name.
void register_picture(std::string_view name, PicturePainter painter);

// Draws a registered picture; nothing for an unknown name. The painter's state is restored
// afterwards.
void draw_picture(QPainter& painter, std::string_view name, const QRectF& area, const QColor& tint);

// The largest square centred in an area: where most icons are drawn.
QRectF centred_square(const QRectF& area);

}  // namespace quarvel::ui
