/*
 * Paints the client's built-in pictures with QPainter and registers each painter function under
 * its picture id, so the ui layer can render it into any rectangle with a tint. Most icons build a
 * ui::IconFrame over the area and place points by fractions of its square through g.at and g.box,
 * drawing with g.p; for filled parts several set the pen off and g.colour as brush. The app icon,
 * notice discs, menu tick and playlist cover paint fixed colours and ignore the tint.
 * register_client_pictures also adds one category-group picture per entry of kCategoryGroups, each
 * drawing a sign chosen by its index.
 */
#include "client/forms/client_pictures.h"

#include <QFont>
#include <QPainterPath>
#include <cmath>

#include "platform/ui/picture_painter.h"

namespace quarvel::client_pictures {
namespace {

using Icon = ui::IconFrame;

// The tile is inset half a pixel and rounded by 0.22 of its side; the band's pen is 0.08 of the
// side but never under 1.2, so a side of 10 gives 0.8 and takes 1.2.
void app_icon(QPainter& p, const QRectF& area, const QColor&) {
    QRectF r = ui::centred_square(area).adjusted(0.5, 0.5, -0.5, -0.5);
    double s = r.width();
    ui::fill_gradient_tile(p, r, QColor(0xf2, 0x5f, 0x5c), QColor(0xc6, 0x2f, 0x3a), s * 0.22);
    // Headphones: the band, and a cup on each side.
    QPen band(Qt::white, std::max(1.2, s * 0.08), Qt::SolidLine, Qt::RoundCap);
    p.setPen(band);
    p.setBrush(Qt::NoBrush);
    QRectF arc(r.left() + s * 0.22, r.top() + s * 0.2, s * 0.56, s * 0.56);
    // Qt counts arc angles in sixteenths of a degree, so 0 to 180*16 draws the top half of the
    // box; 0.22 plus 0.56 leaves 0.22 on each side, centring the band.
    p.drawArc(arc, 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Cups at 0.18 and 0.66, each 0.16 wide, end 0.18 from either edge, under the ends of the
    // band.
    p.drawRoundedRect(QRectF(r.left() + s * 0.18, r.top() + s * 0.47, s * 0.16, s * 0.28), s * 0.05,
                      s * 0.05);
    p.drawRoundedRect(QRectF(r.left() + s * 0.66, r.top() + s * 0.47, s * 0.16, s * 0.28), s * 0.05,
                      s * 0.05);
}

void chat(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    QPainterPath bubble;
    bubble.addRoundedRect(g.box(0.12, 0.16, 0.88, 0.72), g.r.width() * 0.14, g.r.width() * 0.14);
    QPainterPath tail;
    tail.moveTo(g.at(0.3, 0.7));
    tail.lineTo(g.at(0.26, 0.88));
    tail.lineTo(g.at(0.48, 0.72));
    // United into one path so the outline runs round bubble and tail without a line across the
    // join.
    g.p.drawPath(bubble.united(tail));
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(g.colour);
    double d = g.r.width() * 0.075;
    // Three dots of radius 0.075 of the width, filled with the pen off.
    for (double x : {0.34, 0.5, 0.66}) g.p.drawEllipse(g.at(x, 0.44), d, d);
}

void search(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint, 10.0);
    g.p.drawEllipse(g.box(0.14, 0.14, 0.66, 0.66));
    g.p.drawLine(g.at(0.6, 0.6), g.at(0.86, 0.86));
}

void playlists(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    double rr = g.r.width() * 0.06;
    // Three rounded squares and a circle in a two by two grid, with a 0.1 gap between cells.
    g.p.drawRoundedRect(g.box(0.14, 0.14, 0.45, 0.45), rr, rr);
    g.p.drawRoundedRect(g.box(0.55, 0.14, 0.86, 0.45), rr, rr);
    g.p.drawRoundedRect(g.box(0.14, 0.55, 0.45, 0.86), rr, rr);
    g.p.drawEllipse(g.box(0.55, 0.55, 0.86, 0.86));
}

void sound(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    QPainterPath speaker;
    speaker.moveTo(g.at(0.12, 0.38));
    speaker.lineTo(g.at(0.28, 0.38));
    speaker.lineTo(g.at(0.48, 0.2));
    speaker.lineTo(g.at(0.48, 0.8));
    speaker.lineTo(g.at(0.28, 0.62));
    speaker.lineTo(g.at(0.12, 0.62));
    speaker.closeSubpath();
    g.p.drawPath(speaker);
    // Both arcs run from -50 to +50 degrees around the three o'clock point, the second one larger.
    g.p.drawArc(g.box(0.46, 0.34, 0.66, 0.66), -50 * 16, 100 * 16);
    g.p.drawArc(g.box(0.44, 0.2, 0.84, 0.8), -50 * 16, 100 * 16);
}

void server(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    double rr = g.r.width() * 0.06;
    g.p.drawRoundedRect(g.box(0.16, 0.16, 0.84, 0.46), rr, rr);
    g.p.drawRoundedRect(g.box(0.16, 0.54, 0.84, 0.84), rr, rr);
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(g.colour);
    double d = g.r.width() * 0.05;
    g.p.drawEllipse(g.at(0.3, 0.31), d, d);
    g.p.drawEllipse(g.at(0.3, 0.69), d, d);
}

void users(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawEllipse(g.box(0.2, 0.16, 0.5, 0.46));
    // The body's box reaches 1.1, below the frame, and only its top half is drawn, so the
    // shoulders run off the bottom.
    g.p.drawArc(g.box(0.08, 0.56, 0.62, 1.1), 0, 180 * 16);
    g.p.drawArc(g.box(0.52, 0.2, 0.78, 0.46), -90 * 16, 220 * 16);
    g.p.drawArc(g.box(0.56, 0.58, 0.94, 1.02), 0, 90 * 16);
}

void queue(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawLine(g.at(0.14, 0.26), g.at(0.86, 0.26));
    g.p.drawLine(g.at(0.14, 0.5), g.at(0.86, 0.5));
    g.p.drawLine(g.at(0.14, 0.74), g.at(0.5, 0.74));
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(g.colour);
    QPainterPath play;
    play.moveTo(g.at(0.62, 0.64));
    play.lineTo(g.at(0.88, 0.77));
    play.lineTo(g.at(0.62, 0.9));
    play.closeSubpath();
    g.p.drawPath(play);
}

void skip(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    QPainterPath t;
    t.moveTo(g.at(0.22, 0.2));
    t.lineTo(g.at(0.64, 0.5));
    t.lineTo(g.at(0.22, 0.8));
    t.closeSubpath();
    // fillPath fills the triangle without touching the brush; the bar is then drawn with the pen
    // off and rounded by half the pen width.
    g.p.fillPath(t, g.colour);
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(g.colour);
    g.p.drawRoundedRect(g.box(0.68, 0.2, 0.8, 0.8), g.pw / 2, g.pw / 2);
}

void lyrics(QPainter& painter, const QRectF& area, const QColor& tint) {
    QRectF r = ui::centred_square(area);
    QFont f(QStringLiteral("WenQuanYi Micro Hei"));
    // Pixel size is 0.78 of the square, at least 8: a 20 pixel square gives 15.
    f.setPixelSize(std::max(8, static_cast<int>(r.height() * 0.78)));
    f.setBold(true);
    painter.setFont(f);
    painter.setPen(tint);
    painter.drawText(r, Qt::AlignCenter, QString::fromUtf8("词"));
}

void emoticon(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    g.p.drawEllipse(g.box(0.12, 0.12, 0.88, 0.88));
    g.p.drawArc(g.box(0.3, 0.32, 0.7, 0.7), -30 * 16, -120 * 16);
    g.p.setPen(Qt::NoPen);
    g.p.setBrush(g.colour);
    double d = g.r.width() * 0.06;
    g.p.drawEllipse(g.at(0.37, 0.4), d, d);
    g.p.drawEllipse(g.at(0.63, 0.4), d, d);
}

void picture(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint);
    double rr = g.r.width() * 0.08;
    g.p.drawRoundedRect(g.box(0.12, 0.18, 0.88, 0.82), rr, rr);
    QPainterPath hills;
    hills.moveTo(g.at(0.14, 0.76));
    hills.lineTo(g.at(0.4, 0.5));
    hills.lineTo(g.at(0.58, 0.66));
    hills.lineTo(g.at(0.68, 0.56));
    hills.lineTo(g.at(0.86, 0.76));
    g.p.drawPath(hills);
    g.p.drawEllipse(g.at(0.66, 0.36), g.r.width() * 0.06, g.r.width() * 0.06);
}

void back(QPainter& painter, const QRectF& area, const QColor& tint) {
    Icon g(painter, area, tint, 9.0);
    g.p.drawLine(g.at(0.62, 0.18), g.at(0.3, 0.5));
    g.p.drawLine(g.at(0.3, 0.5), g.at(0.62, 0.82));
}

void avatar(QPainter& painter, const QRectF& area, const QColor& tint) {
    QRectF r = ui::centred_square(area);
    painter.setPen(Qt::NoPen);
    // The background disc is the tint at alpha 40 of 255.
    painter.setBrush(QColor(tint.red(), tint.green(), tint.blue(), 40));
    painter.drawEllipse(r);
    painter.setBrush(tint);
    double s = r.width();
    painter.drawEllipse(QRectF(r.left() + s * 0.34, r.top() + s * 0.2, s * 0.32, s * 0.32));
    QPainterPath clip;
    clip.addEllipse(r);
    // Clipped to the disc, the body ellipse, which runs down to 1.2 of the side, is cut at the
    // disc's edge.
    painter.setClipPath(clip);
    painter.drawEllipse(QRectF(r.left() + s * 0.16, r.top() + s * 0.6, s * 0.68, s * 0.6));
}

void notice_disc(QPainter& p, const QRectF& area, QColor fill, bool tick) {
    // Shared by both notice pictures: a disc inset one pixel, then a white tick or cross with
    // round caps, at least 1.5 pixels wide.
    QRectF r = ui::centred_square(area).adjusted(1, 1, -1, -1);
    double s = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, std::max(1.5, s * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    auto at = [&](double fx, double fy) { return QPointF(r.left() + s * fx, r.top() + s * fy); };
    if (tick) {
        QPainterPath path;
        path.moveTo(at(0.28, 0.52));
        path.lineTo(at(0.44, 0.67));
        path.lineTo(at(0.72, 0.36));
        p.drawPath(path);
    } else {
        p.drawLine(at(0.34, 0.34), at(0.66, 0.66));
        p.drawLine(at(0.66, 0.34), at(0.34, 0.66));
    }
}

void notice_success(QPainter& p, const QRectF& area, const QColor&) {
    notice_disc(p, area, QColor(0x2f, 0xb3, 0x6a), true);
}

void notice_failure(QPainter& p, const QRectF& area, const QColor&) {
    notice_disc(p, area, QColor(0xec, 0x41, 0x41), false);
}

void menu_tick(QPainter& painter, const QRectF& area, const QColor&) {
    // Ignores the tint and draws in its own colour.
    Icon g(painter, area, QColor(0xec, 0x41, 0x41), 7.0);
    QPainterPath path;
    path.moveTo(g.at(0.18, 0.52));
    path.lineTo(g.at(0.42, 0.74));
    path.lineTo(g.at(0.84, 0.28));
    g.p.drawPath(path);
}

// A record with a note: the cover of a playlist whose picture is not in.
void cover(QPainter& p, const QRectF& area, const QColor&) {
    QRectF r = ui::centred_square(area);
    double s = r.width();
    ui::fill_gradient_tile(p, r, QColor(0x33, 0x35, 0x3b), QColor(0x24, 0x25, 0x29), s * 0.05);
    // The note's frame is the middle 0.4 of the square: a 100 pixel cover gives a 40 pixel frame
    // inset 30 on each side.
    Icon g(p, r.adjusted(s * 0.3, s * 0.3, -s * 0.3, -s * 0.3), QColor(0x5a, 0x5d, 0x66), 10.0);
    g.p.drawLine(g.at(0.38, 0.72), g.at(0.38, 0.16));
    g.p.drawLine(g.at(0.38, 0.16), g.at(0.8, 0.06));
    g.p.drawLine(g.at(0.8, 0.06), g.at(0.8, 0.62));
    g.p.setBrush(g.colour);
    // The lines are drawn before the brush is set, so only the two note heads are filled.
    g.p.drawEllipse(g.box(0.12, 0.62, 0.4, 0.84));
    g.p.drawEllipse(g.box(0.54, 0.52, 0.82, 0.74));
}

// A group picture of the category window: a small sign and the group's name beside it.
void category_group(QPainter& p, const QRectF& area, const QColor& tint, const QString& name,
                    int sign) {
    // The sign is half the row's height but at most 22: a 30 pixel row gives 15, a 60 pixel row
    // 22.
    double side = std::min(area.height() * 0.5, 22.0);
    QRectF mark(area.left() + 4, area.center().y() - side / 2, side, side);
    Icon g(p, mark, tint, 9.0);
    // Sign values 0 to 3 pick their drawing; any other value draws the star.
    switch (sign) {
        case 0:  // languages: a globe
            g.p.drawEllipse(g.box(0.1, 0.1, 0.9, 0.9));
            g.p.drawEllipse(g.box(0.32, 0.1, 0.68, 0.9));
            g.p.drawLine(g.at(0.1, 0.5), g.at(0.9, 0.5));
            break;
        case 1:  // styles: a wave
        {
            QPainterPath wave;
            wave.moveTo(g.at(0.05, 0.5));
            wave.cubicTo(g.at(0.25, 0.05), g.at(0.35, 0.05), g.at(0.5, 0.5));
            wave.cubicTo(g.at(0.65, 0.95), g.at(0.75, 0.95), g.at(0.95, 0.5));
            g.p.drawPath(wave);
            break;
        }
        case 2:  // scenes: a sun
            g.p.drawEllipse(g.box(0.3, 0.3, 0.7, 0.7));
            for (int i = 0; i < 8; ++i) {
                // Eight rays 45 degrees apart, from radius 0.32 to 0.46 around the centre.
                double a = i * M_PI / 4;
                g.p.drawLine(g.at(0.5 + 0.32 * std::cos(a), 0.5 + 0.32 * std::sin(a)),
                             g.at(0.5 + 0.46 * std::cos(a), 0.5 + 0.46 * std::sin(a)));
            }
            break;
        case 3:  // moods: a heart
        {
            QPainterPath heart;
            heart.moveTo(g.at(0.5, 0.86));
            heart.cubicTo(g.at(0.0, 0.5), g.at(0.15, 0.05), g.at(0.5, 0.3));
            heart.cubicTo(g.at(0.85, 0.05), g.at(1.0, 0.5), g.at(0.5, 0.86));
            g.p.drawPath(heart);
            break;
        }
        default:  // themes: a star
        {
            QPainterPath star;
            for (int i = 0; i < 10; ++i) {
                // Ten points 36 degrees apart, starting straight up and alternating radius 0.48
                // and 0.2, make five tips, with the centre lowered to 0.54.
                double a = -M_PI / 2 + i * M_PI / 5;
                double rad = i % 2 == 0 ? 0.48 : 0.2;
                QPointF pt = g.at(0.5 + rad * std::cos(a), 0.54 + rad * std::sin(a));
                if (i == 0) {
                    star.moveTo(pt);
                } else {
                    star.lineTo(pt);
                }
            }
            star.closeSubpath();
            g.p.drawPath(star);
            break;
        }
    }
    QFont font = p.font();
    // 0.32 of the height, clamped to 10 to 14 and then truncated: a 30 pixel row gives 10, a 40
    // pixel row 12.
    font.setPixelSize(static_cast<int>(std::max(10.0, std::min(14.0, area.height() * 0.32))));
    font.setBold(true);
    p.setFont(font);
    p.setPen(tint);
    // The name fills the rest of the row, starting 6 pixels right of the sign.
    p.drawText(QRectF(mark.right() + 6, area.top(), area.right() - mark.right() - 6, area.height()),
               Qt::AlignLeft | Qt::AlignVCenter, name);
}

}  // namespace

void register_client_pictures() {
    // A later call returns at once, so each id is registered a single time.
    static bool done = false;
    if (done) return;
    done = true;
    ui::register_picture(kAppIcon, app_icon);
    ui::register_picture(kChat, chat);
    ui::register_picture(kSearch, search);
    ui::register_picture(kPlaylists, playlists);
    ui::register_picture(kSound, sound);
    ui::register_picture(kServer, server);
    ui::register_picture(kUsers, users);
    ui::register_picture(kQueue, queue);
    ui::register_picture(kSkip, skip);
    ui::register_picture(kLyrics, lyrics);
    ui::register_picture(kEmoticon, emoticon);
    ui::register_picture(kPicture, picture);
    ui::register_picture(kBack, back);
    ui::register_picture(kAvatar, avatar);
    ui::register_picture(kNoticeSuccess, notice_success);
    ui::register_picture(kNoticeFailure, notice_failure);
    ui::register_picture(kMenuTick, menu_tick);
    // An item without a tick keeps its place in the menu.
    ui::register_picture(kMenuEmpty, [](QPainter&, const QRectF&, const QColor&) {});
    ui::register_picture(kCover, cover);
    // Indexed by g up to kCategoryGroups.size(), so kCategoryGroups may hold at most these five; g
    // also goes in as the sign, so the group's position picks its drawing.
    static const char* const kGroupNames[] = {"语种", "风格", "场景", "情感", "主题"};
    for (int g = 0; g < static_cast<int>(kCategoryGroups.size()); ++g) {
        const QString name = QString::fromUtf8(kGroupNames[g]);
        ui::register_picture(kCategoryGroups[static_cast<std::size_t>(g)],
                             [name, g](QPainter& p, const QRectF& area, const QColor& tint) {
                                 category_group(p, area, tint, name, g);
                             });
    }
}

}  // namespace quarvel::client_pictures
