#include "platform/ui/pictures.h"

#include <QBuffer>
#include <QImage>
#include <QPainterPath>
#include <algorithm>
#include <map>
#include <string>

#include "platform/ui/internal/picture_data.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/picture_painter.h"

namespace quarvel::ui {
namespace {

void draw_minimise(QPainter& p, const QRectF& area, const QColor& tint) {
    QRectF r = centred_square(area);
    p.setPen(QPen(tint, std::max(1.2, r.width() / 12.0), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.left() + r.width() * 0.22, r.top() + r.height() * 0.55),
               QPointF(r.left() + r.width() * 0.78, r.top() + r.height() * 0.55));
}

void draw_close(QPainter& p, const QRectF& area, const QColor& tint) {
    QRectF r = centred_square(area);
    p.setPen(QPen(tint, std::max(1.2, r.width() / 12.0), Qt::SolidLine, Qt::RoundCap));
    auto at = [&](double fx, double fy) {
        return QPointF(r.left() + r.width() * fx, r.top() + r.height() * fy);
    };
    p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
    p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
}

void draw_shade(QPainter& p, const QRectF& area, const QColor&) {
    p.setPen(Qt::NoPen);
    p.fillRect(area, QColor(20, 28, 40, 90));
}

using Registry = std::map<std::string, PicturePainter, std::less<>>;

Registry& registry() {
    static Registry all = [] {
        Registry r;
        r.emplace(std::string(pictures::kMinimise), draw_minimise);
        r.emplace(std::string(pictures::kClose), draw_close);
        r.emplace(std::string(pictures::kShade), draw_shade);
        // The switch is drawn by the button itself from its selection; registered so that
        // the name counts as known.
        r.emplace(std::string(pictures::kSwitch), [](QPainter&, const QRectF&, const QColor&) {});
        return r;
    }();
    return all;
}

}  // namespace

void register_picture(std::string_view name, PicturePainter painter) {
    if (name.empty()) return;
    registry()[std::string(name)] = std::move(painter);
}

bool picture_bytes_decode(std::string_view bytes) {
    return !detail::decode_picture_data(bytes, QSize(64, 64)).empty();
}

bool picture_registered(std::string_view name) {
    return !name.empty() && registry().count(name) != 0;
}

void draw_picture(QPainter& painter, std::string_view name, const QRectF& area,
                  const QColor& tint) {
    if (name.empty()) return;
    auto it = registry().find(name);
    if (it == registry().end() || !it->second) return;
    // A copy: a painter may register pictures of its own.
    PicturePainter draw = it->second;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    draw(painter, area, tint);
    painter.restore();
}

QRectF centred_square(const QRectF& area) {
    double side = std::min(area.width(), area.height());
    return QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
}

std::string picture_png(std::string_view name, int width, int height, Colour tint) {
    if (!picture_registered(name) || width < 1 || height < 1 || width > 1024 || height > 1024)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        draw_picture(p, name, QRectF(0, 0, width, height), detail::qcolour(tint | 0xff000000u));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace quarvel::ui
