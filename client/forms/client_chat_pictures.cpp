#include "client/forms/client_chat_pictures.h"

#include <QLinearGradient>
#include <QPainterPath>

#include "platform/ui/picture_painter.h"

namespace quarvel::client_pictures {
namespace {

QColor argb(unsigned c) {
    return QColor::fromRgba(c);
}

// A triangle pointing left, towards the avatar, its tip a third of the way down.
void pointer(QPainter& p, const QRectF& r, unsigned fill) {
    QPainterPath path;
    path.moveTo(r.left(), r.top() + r.height() * 0.35);
    path.lineTo(r.right() + 1, r.top());
    path.lineTo(r.right() + 1, r.bottom());
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(argb(fill));
    p.drawPath(path);
}

void card(QPainter& p, const QRectF& r, const QColor&) {
    QLinearGradient grad(r.topLeft(), r.bottomRight());
    grad.setColorAt(0, QColor(0x2c, 0x2e, 0x33));
    grad.setColorAt(1, QColor(0x23, 0x24, 0x28));
    p.setPen(QPen(QColor(0x3a, 0x3c, 0x42), 1));
    p.setBrush(grad);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    // A few notes in the free corner.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x85, 0xb9, 0xe6, 0x40));
    const double s = r.height() / 100.0;
    const QPointF base(r.right() - 30 * s, r.top() + 70 * s);
    p.drawEllipse(base, 7 * s, 5.5 * s);
    p.drawEllipse(base + QPointF(18 * s, -6 * s), 7 * s, 5.5 * s);
    p.setPen(QPen(QColor(0x85, 0xb9, 0xe6, 0x40), 2.5 * s, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(base + QPointF(6 * s, 0), base + QPointF(6 * s, -36 * s));
    p.drawLine(base + QPointF(24 * s, -6 * s), base + QPointF(24 * s, -42 * s));
    p.drawLine(base + QPointF(6 * s, -36 * s), base + QPointF(24 * s, -42 * s));
}

void admin_avatar(QPainter& p, const QRectF& area, const QColor&) {
    QRectF r = ui::centred_square(area);
    const double s = r.width();
    ui::fill_gradient_tile(p, r, QColor(0x4f, 0x9d, 0xe8), QColor(0x2b, 0x6c, 0xc4), s * 0.2);
    // A microphone: the one who runs the loudspeakers.
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(r.left() + s * 0.4, r.top() + s * 0.18, s * 0.2, s * 0.36), s * 0.1,
                      s * 0.1);
    p.setPen(QPen(Qt::white, std::max(1.0, s * 0.06), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(r.left() + s * 0.3, r.top() + s * 0.3, s * 0.4, s * 0.36), 180 * 16, 180 * 16);
    p.drawLine(QPointF(r.center().x(), r.top() + s * 0.66),
               QPointF(r.center().x(), r.top() + s * 0.8));
    p.drawLine(QPointF(r.left() + s * 0.38, r.top() + s * 0.8),
               QPointF(r.left() + s * 0.62, r.top() + s * 0.8));
}

}  // namespace

void register_chat_pictures() {
    static bool done = false;
    if (done) return;
    done = true;
    ui::register_picture(kPointerOther, [](QPainter& p, const QRectF& r, const QColor&) {
        pointer(p, r, kBubbleOther);
    });
    ui::register_picture(kPointerOwn, [](QPainter& p, const QRectF& r, const QColor&) {
        pointer(p, r, kBubbleOwn);
    });
    ui::register_picture(kCardBackground, card);
    ui::register_picture(kAdminAvatar, admin_avatar);
}

}  // namespace quarvel::client_pictures
