#pragma once
// The flat skin every control paints with: the light and the dark palette, the font, and the
// helpers the painters share. Pictures come from the registry (platform/ui/picture_painter.h);
// there are no image files anywhere.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <string_view>

#include "platform/ui/ui_types.h"

class QPainter;
class QWidget;

namespace quarvel::ui::detail {

namespace skin {
inline constexpr int kRadius = 6;
inline constexpr int kFontPixels = 12;
}  // namespace skin

// The colours of one theme.
struct Palette {
    Colour window;          // window surface
    Colour panel;           // group boxes, lists, fields
    Colour border;          // hairlines around windows, panels and fields
    Colour text;            // normal text
    Colour text_grey;       // secondary text
    Colour accent;          // selection, focus, filled buttons
    Colour accent_dark;     // a filled button under the mouse
    Colour accent_soft;     // soft buttons, hovered list buttons
    Colour hover;           // a row or icon button under the mouse
    Colour selected;        // the selected row
    Colour disabled;        // disabled text and fills
    Colour danger;          // close and delete under the mouse
    Colour icon;            // icons at rest
    Colour rule;            // lines between list rows
    Colour header;          // list header strip
    Colour field;           // edit and combo background
    Colour field_off;       // a disabled field
    Colour track;           // switch, slider and progress tracks
    Colour scroll_handle;   // scroll bar handle
    Colour shadow;          // the soft shadow under panels
    Colour switch_off;      // a switch that is off
    Colour switch_on_dim;   // a disabled switch that is on
    Colour switch_off_dim;  // a disabled switch that is off
    Colour progress;        // the empty part of a progress bar
    Colour ring;            // an unchecked radio's ring
};

const Palette& palette(Theme theme);

QColor qcolour(Colour c);
// c when it is set (non-zero), else fallback.
QColor qcolour_or(Colour c, Colour fallback);
QString qstr(std::string_view utf8);
std::string utf8(const QString& s);
// "#rrggbb" / "#aarrggbb" for style sheets.
QString css(Colour c);

// The CJK font the forms' Windows font names map to.
QFont skin_font(int pixel_size = 0, bool bold = false);
// Installs the font and palette on the application (once).
void install_skin();

// Rounds a top-level widget's corners with a shape mask: works with or without
// a compositing desktop (translucent windows turn black without one).
void round_window_corners(QWidget* w, int radius);

// A style sheet for the thin scroll bars of lists, in the theme's colours.
QString scroll_bar_style(Theme theme);

// A registered picture rendered at the sizes a window or tray icon needs.
QPixmap picture_pixmap(std::string_view name, int size);

}  // namespace quarvel::ui::detail
