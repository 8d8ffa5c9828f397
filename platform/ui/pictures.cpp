#include "platform/ui/pictures.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainterPath>
#include <algorithm>
#include <map>
#include <string>

#include "platform/ui/internal/picture_data.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/picture_painter.h"

namespace quarvel::ui {
namespace {

// The window chrome's pen is a little finer than the programs' icons.
constexpr double kChromeThinnest = 1.2;

void draw_minimise(QPainter& p, const QRectF& area, const QColor& tint) {
    const IconFrame g(p, area, tint, 12.0, kChromeThinnest);
    g.p.drawLine(g.at(0.22, 0.55), g.at(0.78, 0.55));
}

void draw_close(QPainter& p, const QRectF& area, const QColor& tint) {
    const IconFrame g(p, area, tint, 12.0, kChromeThinnest);
    g.p.drawLine(g.at(0.25, 0.25), g.at(0.75, 0.75));
    g.p.drawLine(g.at(0.75, 0.25), g.at(0.25, 0.75));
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

void fill_gradient_tile(QPainter& painter, const QRectF& tile, const QColor& top_left,
                        const QColor& bottom_right, double radius) {
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, top_left);
    gradient.setColorAt(1, bottom_right);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(tile, radius, radius);
}

IconFrame::IconFrame(QPainter& painter, const QRectF& area, const QColor& tint, double weight,
                     double thinnest)
    : p(painter), r(centred_square(area)), side(r.width()), colour(tint) {
    pw = std::max(thinnest, side / weight);
    p.setPen(QPen(colour, pw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

QPointF IconFrame::at(double fx, double fy) const {
    return QPointF(r.left() + r.width() * fx, r.top() + r.height() * fy);
}

QRectF IconFrame::box(double x0, double y0, double x1, double y1) const {
    return QRectF(at(x0, y0), at(x1, y1));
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
