#include "server/forms/server_pictures.h"

#include <QPainterPath>
#include <cmath>

#include "platform/ui/picture_painter.h"

namespace quarvel::server_pictures {
namespace {

// The server's icons: the shared frame with the pen a little finer than the client's.
struct Icon : ui::IconFrame {
    Icon(QPainter& painter, const QRectF& area, const QColor& tint)
        : ui::IconFrame(painter, area, tint, 12.0, 1.2) {}
};

QPainterPath note_path(const QRectF& r) {
    // A beamed pair of eighth notes.
    QPainterPath p;
    double w = r.width(), h = r.height();
    double x0 = r.left() + w * 0.22, x1 = r.left() + w * 0.72;
    double top = r.top() + h * 0.12, top2 = r.top() + h * 0.22;
    double stem = w * 0.09;
    p.moveTo(x0, top2);
    p.lineTo(x1 + stem, top);
    p.lineTo(x1 + stem, top + h * 0.16);
    p.lineTo(x0 + stem, top2 + h * 0.16);
    p.closeSubpath();
    p.addRect(QRectF(x0, top2, stem, h * 0.55));
    p.addRect(QRectF(x1, top, stem, h * 0.55));
    p.addEllipse(QRectF(x0 - w * 0.17, top2 + h * 0.47, w * 0.26, h * 0.2));
    p.addEllipse(QRectF(x1 - w * 0.17, top + h * 0.47, w * 0.26, h * 0.2));
    return p;
}

void play(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    QPainterPath t;
    t.moveTo(g.at(0.3, 0.18));
    t.lineTo(g.at(0.82, 0.5));
    t.lineTo(g.at(0.3, 0.82));
    t.closeSubpath();
    g.p.fillPath(t, g.colour);
}

void pause(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(g.colour);
    g.p.drawRoundedRect(QRectF(g.at(0.24, 0.18), g.at(0.42, 0.82)), g.pw / 2, g.pw / 2);
    g.p.drawRoundedRect(QRectF(g.at(0.58, 0.18), g.at(0.76, 0.82)), g.pw / 2, g.pw / 2);
}

void next(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    QPainterPath t;
    t.moveTo(g.at(0.2, 0.2));
    t.lineTo(g.at(0.64, 0.5));
    t.lineTo(g.at(0.2, 0.8));
    t.closeSubpath();
    g.p.fillPath(t, g.colour);
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(g.colour);
    g.p.drawRoundedRect(QRectF(g.at(0.68, 0.2), g.at(0.8, 0.8)), g.pw / 2, g.pw / 2);
}

void users(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawEllipse(QRectF(g.at(0.34, 0.14), g.at(0.66, 0.46)));
    g.p.drawArc(QRectF(g.at(0.18, 0.56), g.at(0.82, 1.14)), 0, 180 * 16);
}

void settings(QPainter& painter, const QRectF& area, const QColor& tint) {
    // A gear: ring plus eight teeth.
    Icon g(painter, area, tint);
    QPointF c = g.r.center();
    double ro = g.side * 0.36, ri = g.side * 0.14;
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        g.p.drawLine(QPointF(c.x() + std::cos(a) * ro * 0.78, c.y() + std::sin(a) * ro * 0.78),
                     QPointF(c.x() + std::cos(a) * ro * 1.12, c.y() + std::sin(a) * ro * 1.12));
    }
    g.p.drawEllipse(c, ro * 0.78, ro * 0.78);
    g.p.drawEllipse(c, ri, ri);
}

void voice(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawRoundedRect(QRectF(g.at(0.38, 0.12), g.at(0.62, 0.6)), g.side * 0.12, g.side * 0.12);
    g.p.drawArc(QRectF(g.at(0.24, 0.3), g.at(0.76, 0.72)), 180 * 16, 180 * 16);
    g.p.drawLine(g.at(0.5, 0.72), g.at(0.5, 0.86));
    g.p.drawLine(g.at(0.36, 0.86), g.at(0.64, 0.86));
}

void playlist(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawLine(g.at(0.16, 0.26), g.at(0.6, 0.26));
    g.p.drawLine(g.at(0.16, 0.46), g.at(0.6, 0.46));
    g.p.drawLine(g.at(0.16, 0.66), g.at(0.44, 0.66));
    g.p.fillPath(note_path(QRectF(g.at(0.48, 0.42), g.at(0.9, 0.9))), g.colour);
}

void timer(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawEllipse(QRectF(g.at(0.14, 0.18), g.at(0.86, 0.9)));
    g.p.drawLine(g.at(0.5, 0.54), g.at(0.5, 0.34));
    g.p.drawLine(g.at(0.5, 0.54), g.at(0.64, 0.62));
    g.p.drawLine(g.at(0.38, 0.08), g.at(0.62, 0.08));
}

void pin(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawLine(g.at(0.2, 0.18), g.at(0.8, 0.18));
    g.p.drawLine(g.at(0.5, 0.86), g.at(0.5, 0.36));
    g.p.drawLine(g.at(0.28, 0.56), g.at(0.5, 0.34));
    g.p.drawLine(g.at(0.72, 0.56), g.at(0.5, 0.34));
}

void remove(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawLine(g.at(0.16, 0.24), g.at(0.84, 0.24));
    g.p.drawLine(g.at(0.4, 0.12), g.at(0.6, 0.12));
    g.p.drawRoundedRect(QRectF(g.at(0.26, 0.24), g.at(0.74, 0.88)), g.pw, g.pw);
    g.p.drawLine(g.at(0.42, 0.4), g.at(0.42, 0.72));
    g.p.drawLine(g.at(0.58, 0.4), g.at(0.58, 0.72));
}

void log(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawRoundedRect(QRectF(g.at(0.2, 0.12), g.at(0.8, 0.88)), g.pw, g.pw);
    g.p.drawLine(g.at(0.34, 0.34), g.at(0.66, 0.34));
    g.p.drawLine(g.at(0.34, 0.5), g.at(0.66, 0.5));
    g.p.drawLine(g.at(0.34, 0.66), g.at(0.56, 0.66));
}

void avatar(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    const QColor& c = g.colour;
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(QColor(c.red(), c.green(), c.blue(), 50));
    g.p.drawEllipse(g.r);
    g.p.setBrush(c);
    g.p.drawEllipse(QRectF(g.at(0.34, 0.2), g.at(0.66, 0.52)));
    QPainterPath clip;
    clip.addEllipse(g.r);
    g.p.setClipPath(clip);
    g.p.drawEllipse(QRectF(g.at(0.16, 0.6), g.at(0.84, 1.2)));
}

void vip(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(QColor(0xf5, 0xa6, 0x23));
    g.p.drawEllipse(g.r);
    QPainterPath crown;
    crown.moveTo(g.at(0.24, 0.7));
    crown.lineTo(g.at(0.24, 0.34));
    crown.lineTo(g.at(0.38, 0.5));
    crown.lineTo(g.at(0.5, 0.28));
    crown.lineTo(g.at(0.62, 0.5));
    crown.lineTo(g.at(0.76, 0.34));
    crown.lineTo(g.at(0.76, 0.7));
    crown.closeSubpath();
    g.p.fillPath(crown, Qt::white);
}

// The program's own picture: notes on a blue tile with a sound wave beside them, the machine
// with the loudspeakers.
void app_icon(QPainter& p, const QRectF& area, const QColor&) {
    double size = std::min(area.width(), area.height());
    QRectF r(area.left() + 0.5, area.top() + 0.5, size - 1.0, size - 1.0);
    ui::fill_gradient_tile(p, r, QColor(0x4f, 0x8c, 0xff), QColor(0x2f, 0x5f, 0xd0), size * 0.22);
    QRectF inner = r.adjusted(size * 0.2, size * 0.2, -size * 0.2, -size * 0.2);
    p.fillPath(note_path(inner), Qt::white);
    p.setPen(QPen(Qt::white, std::max(1.0, size / 20.0), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QRectF wave(r.right() - size * 0.32, r.top() + size * 0.14, size * 0.22, size * 0.22);
    p.drawArc(wave, -60 * 16, 120 * 16);
}

}  // namespace

void register_server_pictures() {
    static bool done = false;
    if (done) return;
    done = true;
    ui::register_picture(kAppIcon, app_icon);
    ui::register_picture(kPlay, play);
    ui::register_picture(kPause, pause);
    ui::register_picture(kNext, next);
    ui::register_picture(kUsers, users);
    ui::register_picture(kSettings, settings);
    ui::register_picture(kVoice, voice);
    ui::register_picture(kPlaylist, playlist);
    ui::register_picture(kTimer, timer);
    ui::register_picture(kPin, pin);
    ui::register_picture(kDelete, remove);
    ui::register_picture(kLog, log);
    ui::register_picture(kAvatar, avatar);
    ui::register_picture(kVip, vip);
}

}  // namespace quarvel::server_pictures
