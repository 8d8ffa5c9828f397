#include "platform/ui/internal/skin.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>
#include <QWidget>

#include "platform/ui/form_table.h"
#include "platform/ui/picture_painter.h"

namespace quarvel::ui::detail {

const Palette& palette(Theme theme) {
    static const Palette light{
        .window = 0xfff4f6fa,
        .panel = 0xffffffff,
        .border = 0xffdfe4ec,
        .text = 0xff3b3b3b,
        .text_grey = 0xff9b9b9b,
        .accent = 0xff3d7eff,
        .accent_dark = 0xff2f66d8,
        .accent_soft = 0xffe8f0ff,
        .hover = 0xfff0f4fb,
        .selected = 0xffe3ecff,
        .disabled = 0xffc4cad3,
        .danger = 0xffe5484d,
        .icon = 0xff6b7785,
        .rule = 0xffeef1f5,
        .header = 0xfff7f9fc,
        .field = 0xffffffff,
        .field_off = 0xfff0f2f5,
        .track = 0xffdfe4ec,
        .scroll_handle = 0xffcdd4de,
        .shadow = 0x12000000,
        .switch_off = 0xffd5dbe4,
        .switch_on_dim = 0xffa9c3f5,
        .switch_off_dim = 0xffe6e9ee,
        .progress = 0xffe3e8ef,
        .ring = 0xffb8c0cc,
    };
    // The listener's program: a dark room where the song and the chat stand out.
    static const Palette dark{
        .window = 0xff1e1f22,
        .panel = 0xff2a2b2f,
        .border = 0xff3a3c42,
        .text = 0xffd2d3d3,
        .text_grey = 0xff878787,
        .accent = 0xffec4141,
        .accent_dark = 0xffc93434,
        .accent_soft = 0xff3a2a2c,
        .hover = 0xff2e3034,
        .selected = 0xff37393f,
        .disabled = 0xff55575d,
        .danger = 0xffec4141,
        .icon = 0xff9a9ca3,
        .rule = 0xff2b2c30,
        .header = 0xff232427,
        .field = 0xff16171a,
        .field_off = 0xff26272a,
        .track = 0xff3d3f45,
        .scroll_handle = 0xff4a4c53,
        .shadow = 0x40000000,
        .switch_off = 0xff45474e,
        .switch_on_dim = 0xff6e3336,
        .switch_off_dim = 0xff2e3034,
        .progress = 0xff34363b,
        .ring = 0xff6a6c73,
    };
    return theme == Theme::Dark ? dark : light;
}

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

QString css(Colour c) {
    return qcolour(c).name((c >> 24) == 0xff ? QColor::HexRgb : QColor::HexArgb);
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
    const Palette& light = palette(Theme::Light);
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, qcolour(light.window));
    pal.setColor(QPalette::Base, qcolour(light.panel));
    pal.setColor(QPalette::Text, qcolour(light.text));
    pal.setColor(QPalette::WindowText, qcolour(light.text));
    pal.setColor(QPalette::ButtonText, qcolour(light.text));
    pal.setColor(QPalette::Highlight, qcolour(light.accent));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(pal);
    // Pictures come from peers and web services: no single picture may take more memory than
    // this, whatever its header claims.
    QImageReader::setAllocationLimit(256);
}

void round_window_corners(QWidget* w, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), radius, radius);
    w->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

QString scroll_bar_style(Theme theme) {
    const Palette& pal = palette(theme);
    return QString(
               "QScrollBar:vertical { width: 8px; background: transparent; margin: 2px 1px; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: "
               "24px; }"
               "QScrollBar::handle:vertical:hover { background: %2; }"
               "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"
               "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
        .arg(css(pal.scroll_handle), css(theme == Theme::Dark ? 0xff5d6068 : 0xffaab4c2));
}

QPixmap picture_pixmap(std::string_view name, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw_picture(p, name, QRectF(0, 0, size, size), QColor(Qt::white));
    return pm;
}

}  // namespace quarvel::ui::detail

namespace quarvel::ui {

TextColours text_colours(Theme theme) {
    const detail::Palette& pal = detail::palette(theme);
    return {.text = pal.text, .grey = pal.text_grey};
}

}  // namespace quarvel::ui
