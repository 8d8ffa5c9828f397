#pragma once
// The flat light skin every control paints with: palette, font and the
// pictures we draw ourselves (no image files anywhere).

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <string_view>

#include "platform/ui/tray_icon.h"
#include "platform/ui/ui_types.h"

class QPainter;
class QWidget;

namespace quarvel::ui::detail {

namespace skin {
inline constexpr Colour kWindow = 0xfff4f6fa;
inline constexpr Colour kPanel = 0xffffffff;
inline constexpr Colour kBorder = 0xffdfe4ec;
inline constexpr Colour kText = 0xff3b3b3b;
inline constexpr Colour kTextGrey = 0xff9b9b9b;
inline constexpr Colour kAccent = 0xff3d7eff;
inline constexpr Colour kAccentDark = 0xff2f66d8;
inline constexpr Colour kAccentSoft = 0xffe8f0ff;
inline constexpr Colour kHover = 0xfff0f4fb;
inline constexpr Colour kSelected = 0xffe3ecff;
inline constexpr Colour kDisabled = 0xffc4cad3;
inline constexpr Colour kDanger = 0xffe5484d;
inline constexpr int kRadius = 6;
inline constexpr int kFontPixels = 12;
}  // namespace skin

QColor qcolour(Colour c);
// c when it is set (non-zero), else fallback.
QColor qcolour_or(Colour c, Colour fallback);
QString qstr(std::string_view utf8);
std::string utf8(const QString& s);

// The CJK font the forms' Windows font names map to.
QFont skin_font(int pixel_size = 0, bool bold = false);
// Installs the font and palette on the application (once).
void install_skin();

// Rounds a top-level widget's corners with a shape mask: works with or without
// a compositing desktop (translucent windows turn black without one).
void round_window_corners(QWidget* w, int radius);

// Draws one of our glyphs centred in the rectangle with the given colour.
void draw_glyph(QPainter& p, Glyph g, const QRectF& r, const QColor& colour);
// The programs' own pictures (tray icon, window icon).
QPixmap app_icon_pixmap(AppIcon icon, int size);

}  // namespace quarvel::ui::detail
