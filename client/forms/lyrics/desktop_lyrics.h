#pragma once
// The desktop lyrics: the current lyric line in a window of its own that floats
// above the other windows at the bottom of the screen, drawn large with an
// outline, a drop shadow and a two-colour fill on a transparent background; the
// part already sung can be drawn in a second colour set up to a percentage.
// The listener drags it with the left button; it does not close until the
// program ends it (or the desktop session ends).
//
// Threading: every method belongs to the window thread. set_text alone may be
// called from another thread: the line is then handed to the window thread
// through the poster, and dropped when the object is gone by the time it
// arrives.
//
// Colours handed to the setters are 0x00BBGGRR; -1 as an outline colour means
// no outline.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/window_thread.h"
#include "platform/ui/argb_image.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layered_window.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/vector_path.h"

namespace quarvel {

// The lyrics window's title, the name it is known by on the desktop.
inline constexpr std::string_view kLyricsWindowClass = "VorelLyricsWindow";
// Height of the window when create is given none.
inline constexpr int kLyricsWindowHeight = 150;

// Fill modes of set_normal_colours and set_played_colours.
inline constexpr int kFillGradient = 1;  // first colour at the top, second at the bottom
inline constexpr int kFillHalfGradient =
    2;  // second colour at mid-height, first again at the bottom
// Any other mode fills with the first colour alone.

class DesktopLyrics {
  public:
    // `poster` hands lines from other threads to the window thread; without
    // one, the form runtime's poster is used.
    explicit DesktopLyrics(WindowPoster poster = {});
    // Ends the window.
    ~DesktopLyrics();
    DesktopLyrics(const DesktopLyrics&) = delete;
    DesktopLyrics& operator=(const DesktopLyrics&) = delete;

    // Clears the text and both colour pairs.
    void dispose();
    // Takes over another object's look and line: text, colours, modes,
    // outlines, shadow, background, font, progress and drawing size. Each
    // object keeps its own window.
    void copy_from(const DesktopLyrics& other);

    // Makes the window: `width` (default: the work area's width) by `height`
    // (default 150), centred across the work area, its bottom on the work
    // area's bottom; shown, top-most, draggable. False when a window exists.
    bool create(std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt);
    // Takes `window` as the lyrics window and makes the drawing resources.
    // False when it is no window or this object already has one.
    bool attach(std::unique_ptr<ui::LayeredWindow> window);
    void destroy();
    // Font, string layout and colours at their defaults, once per object.
    void init_resources();

    // The first installed family of `name` and the fall-backs, at `size` pixels
    // (the current size when none is given). No redraw.
    void set_font(std::string_view name = {}, std::optional<int> size = std::nullopt,
                  bool bold = false, bool italic = false, bool underline = false);
    // Alpha 0 removes the background.
    void set_background(int colour, int alpha, bool redraw = false);
    // Alpha or offset below 1 removes the shadow; a negative offset counts as 0.
    void set_shadow(int colour, int alpha, int offset, bool redraw = false);
    // Opaque fill colours, outline (-1: none) and fill mode. No redraw.
    void set_normal_colours(int first, int second, int outline, int mode);
    void set_played_colours(int first, int second, int outline, int mode);

    void show();
    void hide();
    // Moves and/or resizes the window; values not given stay. The drawing size
    // stays as create made it. `no_redraw` has no effect here: a move never
    // redraws the line.
    void move(std::optional<int> left = std::nullopt, std::optional<int> top = std::nullopt,
              std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt,
              bool no_redraw = false);
    // The window's size and screen position; 0 without a window.
    int width() const;
    int height() const;
    int top() const;
    int left() const;
    // The window, or none when it does not exist.
    ui::LayeredWindow* handle() const;
    bool is_created() const;
    void set_top_most(bool on);
    void set_hit_move(bool on);
    void set_no_close(bool on);

    // The line (UTF-8; cut to kMaxShownLineChars characters) and the
    // percentage already sung (0..100, 0 when not given); redraws.
    void set_text(std::string_view text, std::optional<int> progress = std::nullopt);
    // Draws the whole window anew and hands the picture to the window.
    void redraw();
    void fill_background(ui::Canvas& canvas);
    void draw_text(ui::Canvas& canvas);
    // The fill of a mode for the text rectangle `rect`.
    ui::Fill make_brush(int mode, const std::array<ui::Colour, 2>& colours,
                        const ui::RectF& rect) const;
    void reserved_a(int argument);
    void reserved_b(int argument);

    // What the last redraw drew, and the state it drew from.
    const ui::ArgbImage& image() const { return image_; }
    std::u16string text() const;
    // The part of the line the last redraw laid out: as much of its start as the window's
    // width shows.
    const std::u16string& shown_text() const { return shown_; }
    int progress() const { return progress_; }
    ui::Size drawing_size() const { return {width_, height_}; }
    const std::optional<ui::TextFont>& font() const { return font_; }
    const std::array<ui::Colour, 2>& normal_colours() const { return normal_colours_; }
    int normal_mode() const { return normal_mode_; }
    std::optional<ui::Pen> normal_pen() const { return normal_pen_; }
    const std::array<ui::Colour, 2>& played_colours() const { return played_colours_; }
    int played_mode() const { return played_mode_; }
    std::optional<ui::Pen> played_pen() const { return played_pen_; }
    std::optional<ui::Colour> shadow_colour() const { return shadow_colour_; }
    int shadow_offset() const { return shadow_offset_; }
    std::optional<ui::Colour> background_colour() const { return background_colour_; }

  private:
    void apply_text(std::string_view text, std::optional<int> progress);
    void push_layered_bitmap();
    // The line's outlines laid into `rect`; kept while line, font and place stay,
    // so progress steps of one line do not lay it out again.
    const ui::VectorPath& line_path(const std::u16string& line, const ui::TextFont& font,
                                    const ui::RectF& rect);

    WindowPoster poster_;
    // Lines posted from other threads hold a weak reference: gone, they are dropped.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);

    std::unique_ptr<ui::LayeredWindow> window_;
    ui::ArgbImage image_;
    int width_ = 0;
    int height_ = 0;
    bool resources_ready_ = false;
    Bytes text_;  // UTF-16LE with a terminating zero unit
    std::u16string shown_;
    int progress_ = 0;
    std::array<ui::Colour, 2> normal_colours_ = {};
    int normal_mode_ = 0;
    std::optional<ui::Pen> normal_pen_;
    std::array<ui::Colour, 2> played_colours_ = {};
    int played_mode_ = 0;
    std::optional<ui::Pen> played_pen_;
    std::optional<ui::Colour> shadow_colour_;
    int shadow_offset_ = 0;
    std::optional<ui::TextFont> font_;
    int font_style_ = 0;
    float font_size_ = 0;
    std::string font_family_;
    std::optional<ui::Colour> background_colour_;

    struct LaidLine {
        std::u16string line;
        ui::TextFont font;
        ui::RectF rect;
        ui::VectorPath path;
    };
    std::optional<LaidLine> laid_line_;
};

}  // namespace quarvel
