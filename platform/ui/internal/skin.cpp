#include "platform/ui/internal/skin.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>
#include <QWidget>
#include <cmath>

namespace quarvel::ui::detail {

QColor qcolour(Colour c) {
    return QColor((c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff, (c >> 24) & 0xff);
}

QColor qcolour_or(Colour c, Colour fallback) {
    return qcolour(c != 0 ? c : fallback);
}

QString qstr(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

QFont skin_font(int pixel_size, bool bold) {
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    f.setPixelSize(pixel_size > 0 ? pixel_size : skin::kFontPixels);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

void install_skin() {
    static bool done = false;
    if (done || !qApp) return;
    done = true;
    // The forms were laid out for Windows fonts (宋体, 微软雅黑, Tahoma...): they
    // all map to the one CJK font we ship with the system packages.
    const char* windows_fonts[] = {"宋体", "SimSun", "微软雅黑", "Microsoft YaHei", "Tahoma",
                                   "黑体", "SimHei", "新宋体",   "Arial",           "Segoe UI"};
    for (const char* name : windows_fonts)
        QFont::insertSubstitution(QString::fromUtf8(name), QStringLiteral("WenQuanYi Micro Hei"));
    QApplication::setFont(skin_font());
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, qcolour(skin::kWindow));
    pal.setColor(QPalette::Base, qcolour(skin::kPanel));
    pal.setColor(QPalette::Text, qcolour(skin::kText));
    pal.setColor(QPalette::WindowText, qcolour(skin::kText));
    pal.setColor(QPalette::ButtonText, qcolour(skin::kText));
    pal.setColor(QPalette::Highlight, qcolour(skin::kAccent));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(pal);
}

namespace {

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

}  // namespace

void draw_glyph(QPainter& p, Glyph g, const QRectF& area, const QColor& colour) {
    if (g == Glyph::None) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    double side = std::min(area.width(), area.height());
    QRectF r(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
    double pw = std::max(1.2, side / 12.0);
    QPen pen(colour, pw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto at = [&](double fx, double fy) {
        return QPointF(r.left() + r.width() * fx, r.top() + r.height() * fy);
    };
    switch (g) {
        case Glyph::None:
            break;
        case Glyph::Minimise:
            p.drawLine(at(0.22, 0.55), at(0.78, 0.55));
            break;
        case Glyph::Close:
            p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
            p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
            break;
        case Glyph::Play: {
            QPainterPath t;
            t.moveTo(at(0.3, 0.18));
            t.lineTo(at(0.82, 0.5));
            t.lineTo(at(0.3, 0.82));
            t.closeSubpath();
            p.fillPath(t, colour);
            break;
        }
        case Glyph::Pause:
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(at(0.24, 0.18), at(0.42, 0.82)), pw / 2, pw / 2);
            p.drawRoundedRect(QRectF(at(0.58, 0.18), at(0.76, 0.82)), pw / 2, pw / 2);
            break;
        case Glyph::Next: {
            QPainterPath t;
            t.moveTo(at(0.2, 0.2));
            t.lineTo(at(0.64, 0.5));
            t.lineTo(at(0.2, 0.8));
            t.closeSubpath();
            p.fillPath(t, colour);
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(at(0.68, 0.2), at(0.8, 0.8)), pw / 2, pw / 2);
            break;
        }
        case Glyph::Users:
            p.drawEllipse(QRectF(at(0.34, 0.14), at(0.66, 0.46)));
            p.drawArc(QRectF(at(0.18, 0.56), at(0.82, 1.14)), 0, 180 * 16);
            break;
        case Glyph::Settings: {
            // A gear: ring plus eight teeth.
            QPointF c = r.center();
            double ro = side * 0.36, ri = side * 0.14;
            for (int i = 0; i < 8; ++i) {
                double a = i * M_PI / 4;
                p.drawLine(
                    QPointF(c.x() + std::cos(a) * ro * 0.78, c.y() + std::sin(a) * ro * 0.78),
                    QPointF(c.x() + std::cos(a) * ro * 1.12, c.y() + std::sin(a) * ro * 1.12));
            }
            p.drawEllipse(c, ro * 0.78, ro * 0.78);
            p.drawEllipse(c, ri, ri);
            break;
        }
        case Glyph::Voice:
            p.drawRoundedRect(QRectF(at(0.38, 0.12), at(0.62, 0.6)), side * 0.12, side * 0.12);
            p.drawArc(QRectF(at(0.24, 0.3), at(0.76, 0.72)), 180 * 16, 180 * 16);
            p.drawLine(at(0.5, 0.72), at(0.5, 0.86));
            p.drawLine(at(0.36, 0.86), at(0.64, 0.86));
            break;
        case Glyph::Playlist:
            p.drawLine(at(0.16, 0.26), at(0.6, 0.26));
            p.drawLine(at(0.16, 0.46), at(0.6, 0.46));
            p.drawLine(at(0.16, 0.66), at(0.44, 0.66));
            p.fillPath(note_path(QRectF(at(0.48, 0.42), at(0.9, 0.9))), colour);
            break;
        case Glyph::Timer:
            p.drawEllipse(QRectF(at(0.14, 0.18), at(0.86, 0.9)));
            p.drawLine(at(0.5, 0.54), at(0.5, 0.34));
            p.drawLine(at(0.5, 0.54), at(0.64, 0.62));
            p.drawLine(at(0.38, 0.08), at(0.62, 0.08));
            break;
        case Glyph::Pin:
            p.drawLine(at(0.2, 0.18), at(0.8, 0.18));
            p.drawLine(at(0.5, 0.86), at(0.5, 0.36));
            p.drawLine(at(0.28, 0.56), at(0.5, 0.34));
            p.drawLine(at(0.72, 0.56), at(0.5, 0.34));
            break;
        case Glyph::Delete:
            p.drawLine(at(0.16, 0.24), at(0.84, 0.24));
            p.drawLine(at(0.4, 0.12), at(0.6, 0.12));
            p.drawRoundedRect(QRectF(at(0.26, 0.24), at(0.74, 0.88)), pw, pw);
            p.drawLine(at(0.42, 0.4), at(0.42, 0.72));
            p.drawLine(at(0.58, 0.4), at(0.58, 0.72));
            break;
        case Glyph::Log:
            p.drawRoundedRect(QRectF(at(0.2, 0.12), at(0.8, 0.88)), pw, pw);
            p.drawLine(at(0.34, 0.34), at(0.66, 0.34));
            p.drawLine(at(0.34, 0.5), at(0.66, 0.5));
            p.drawLine(at(0.34, 0.66), at(0.56, 0.66));
            break;
        case Glyph::Avatar: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 50));
            p.drawEllipse(r);
            p.setBrush(colour);
            p.drawEllipse(QRectF(at(0.34, 0.2), at(0.66, 0.52)));
            QPainterPath clip;
            clip.addEllipse(r);
            p.setClipPath(clip);
            p.drawEllipse(QRectF(at(0.16, 0.6), at(0.84, 1.2)));
            break;
        }
        case Glyph::Vip: {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xf5, 0xa6, 0x23));
            p.drawEllipse(r);
            QPainterPath crown;
            crown.moveTo(at(0.24, 0.7));
            crown.lineTo(at(0.24, 0.34));
            crown.lineTo(at(0.38, 0.5));
            crown.lineTo(at(0.5, 0.28));
            crown.lineTo(at(0.62, 0.5));
            crown.lineTo(at(0.76, 0.34));
            crown.lineTo(at(0.76, 0.7));
            crown.closeSubpath();
            p.fillPath(crown, Qt::white);
            break;
        }
        case Glyph::Shade:
            p.setPen(Qt::NoPen);
            p.fillRect(area, QColor(20, 28, 40, 90));
            break;
    }
    p.restore();
}

void round_window_corners(QWidget* w, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), radius, radius);
    w->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QPixmap app_icon_pixmap(AppIcon icon, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
    QLinearGradient grad(r.topLeft(), r.bottomRight());
    if (icon == AppIcon::Server) {
        grad.setColorAt(0, QColor(0x4f, 0x8c, 0xff));
        grad.setColorAt(1, QColor(0x2f, 0x5f, 0xd0));
    } else {
        grad.setColorAt(0, QColor(0x2e, 0xc4, 0x9a));
        grad.setColorAt(1, QColor(0x16, 0x8f, 0x77));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(grad);
    p.drawRoundedRect(r, size * 0.22, size * 0.22);
    QRectF inner = r.adjusted(size * 0.2, size * 0.2, -size * 0.2, -size * 0.2);
    p.fillPath(note_path(inner), Qt::white);
    if (icon == AppIcon::Server) {
        // Sound waves beside the notes: the machine with the loudspeakers.
        p.setPen(QPen(Qt::white, std::max(1.0, size / 20.0), Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QRectF wave(r.right() - size * 0.32, r.top() + size * 0.14, size * 0.22, size * 0.22);
        p.drawArc(wave, -60 * 16, 120 * 16);
    }
    return pm;
}

}  // namespace quarvel::ui::detail
