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

// A rounded tile filled with a gradient from its top-left to its bottom-right corner, without
// an outline: the ground of the programs' own pictures. Leaves the painter without a pen.
void fill_gradient_tile(QPainter& painter, const QRectF& tile, const QColor& top_left,
                        const QColor& bottom_right, double radius);

// Where a line icon is drawn and with which pen: the centred square of the area, lines a
// `weight`-th of its side wide (never thinner than `thinnest`) in the tint, with round ends
// and joins, and no brush. Made at the start of a painter, it sets the painter up.
struct IconFrame {
    IconFrame(QPainter& painter, const QRectF& area, const QColor& tint, double weight = 12.0,
              double thinnest = 1.3);

    // A point of the square, by its fractions of the side from the top-left corner.
    QPointF at(double fx, double fy) const;
    // The rectangle between two such points.
    QRectF box(double x0, double y0, double x1, double y1) const;

    QPainter& p;
    QRectF r;
    double side;
    double pw;  // the pen's width
    QColor colour;
};

}  // namespace quarvel::ui
