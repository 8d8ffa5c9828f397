#include "platform/ui/canvas.h"

#include <QBrush>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <vector>

#include "platform/ui/internal/argb_image_impl.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/internal/vector_path_impl.h"

namespace quarvel::ui {
namespace detail {

class CanvasImpl {
  public:
    QPainter painter;
    bool active = false;
};

}  // namespace detail

namespace {

QRectF qrect(const RectF& r) {
    return QRectF(r.x, r.y, r.width, r.height);
}

QBrush qbrush(const Fill& fill) {
    if (fill.kind == Fill::Kind::Solid) return QBrush(detail::qcolour(fill.first));
    QLinearGradient gradient(QPointF(fill.start.x, fill.start.y), QPointF(fill.end.x, fill.end.y));
    gradient.setColorAt(0, detail::qcolour(fill.first));
    gradient.setColorAt(1, detail::qcolour(fill.second));
    gradient.setSpread(fill.spread == GradientSpread::Reflect ? QGradient::ReflectSpread
                                                              : QGradient::PadSpread);
    return QBrush(gradient);
}

// A translucent colour straight onto the picture is many times slower than an
// opaque one: draw it opaque on a layer and lay that on with the alpha.
void fill_translucent(QPainter& painter, const QPainterPath& whole,
                      const std::vector<QPainterPath>& pieces, Colour colour) {
    QRect area =
        painter.transform()
            .mapRect(whole.controlPointRect())
            .toAlignedRect()
            .intersected(QRect(0, 0, painter.device()->width(), painter.device()->height()));
    if (area.isEmpty()) return;
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull()) return;
    layer.fill(Qt::transparent);
    {
        QPainter layer_painter(&layer);
        layer_painter.setRenderHints(painter.renderHints());
        layer_painter.translate(-area.topLeft());
        layer_painter.setTransform(painter.transform(), true);
        QBrush opaque(detail::qcolour(colour | 0xff000000u));
        for (const QPainterPath& piece : pieces) layer_painter.fillPath(piece, opaque);
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(static_cast<int>(colour >> 24) / 255.0);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

}  // namespace

Canvas::Canvas(ArgbImage& image) : impl_(std::make_unique<detail::CanvasImpl>()) {
    if (!QGuiApplication::instance() || image.empty()) return;
    impl_->active = impl_->painter.begin(&image.impl()->image);
    if (impl_->active) {
        impl_->painter.setRenderHint(QPainter::Antialiasing, true);
        impl_->painter.setRenderHint(QPainter::TextAntialiasing, true);
    }
}

Canvas::~Canvas() {
    if (impl_->active) impl_->painter.end();
}

bool Canvas::active() const {
    return impl_->active;
}

void Canvas::fill_rect(const RectF& rect, const Fill& fill) {
    if (impl_->active) impl_->painter.fillRect(qrect(rect), qbrush(fill));
}

void Canvas::fill_path(const VectorPath& path, const Fill& fill, PointF offset) {
    if (!impl_->active || path.empty()) return;
    const std::vector<QPainterPath>& pieces = path.impl()->pieces();
    QPainter& painter = impl_->painter;
    int alpha = static_cast<int>(fill.first >> 24);
    if (fill.kind == Fill::Kind::Solid && alpha == 0) return;
    painter.save();
    painter.translate(offset.x, offset.y);
    if (fill.kind != Fill::Kind::Solid || alpha == 255) {
        QBrush brush = qbrush(fill);
        for (const QPainterPath& piece : pieces) painter.fillPath(piece, brush);
    } else {
        fill_translucent(painter, path.impl()->path, pieces, fill.first);
    }
    painter.restore();
}
void Canvas::stroke_path(const VectorPath& path, const Pen& pen) {
    if (!impl_->active || path.empty()) return;
    QPen qpen(QBrush(detail::qcolour(pen.colour)), pen.width, Qt::SolidLine, Qt::FlatCap,
              Qt::MiterJoin);
    impl_->painter.strokePath(path.impl()->path, qpen);
}

void Canvas::set_clip(const RectF& rect) {
    if (impl_->active) impl_->painter.setClipRect(qrect(rect), Qt::ReplaceClip);
}

void Canvas::reset_clip() {
    if (impl_->active) impl_->painter.setClipping(false);
}

}  // namespace quarvel::ui
