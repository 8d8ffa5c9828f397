/*
 * Draws the desktop lyric line into a layered window. create or attach takes the window, and
 * init_resources sets the default font, shadow, background and colours once per object. set_text
 * stores the line as UTF-16 bytes and redraws. It does this directly on the window thread and
 * posts the work from other threads. redraw paints a fresh transparent image with the background,
 * shadow, outline, normal fill and a played fill clipped to the progress percentage, then hands
 * the image to the window. The drawing size comes from create, not from later moves, and line_path
 * keeps the last laid-out path so progress steps of one line reuse it.
 */
#include "client/forms/lyrics/desktop_lyrics.h"

#include <algorithm>

#include "base/text/text_encoding.h"
#include "client/core/text_values.h"
#include "client/forms/lyrics/lyrics_support.h"
#include "platform/runtime/window_poster.h"

namespace quarvel {
namespace {

// Defaults of a new lyrics window: bold 50-pixel text, no background, a black
// shadow two pixels down and right, yellow-to-green lines, orange-to-yellow
// played part, black outlines.
constexpr int kDefaultFontSize = 50;
constexpr int kDefaultShadowAlpha = 150;
constexpr int kDefaultShadowOffset = 2;
constexpr int kDefaultNormalFirst = 0x00FEE3;
constexpr int kDefaultNormalSecond = 0x00B133;
constexpr int kDefaultPlayedFirst = 0x1483FE;
constexpr int kDefaultPlayedSecond = 0x00FFFF;
// Size of the font made before set_font runs with the defaults.
constexpr float kFirstFontSize = 20;

// The outline value that means no outline, the header's -1.
constexpr int kNoOutline = -1;

// Any other value, black 0 included, gives a one-pixel pen of that colour.
std::optional<ui::Pen> outline_pen(int outline) {
    if (outline == kNoOutline) return std::nullopt;
    return ui::Pen{.colour = colour_to_argb(outline), .width = 1};
}

}  // namespace

// An empty poster falls back to the form runtime's poster.
DesktopLyrics::DesktopLyrics(WindowPoster poster)
    : poster_(poster ? std::move(poster) : runtime::make_window_poster()) {}

DesktopLyrics::~DesktopLyrics() = default;

// Font, shadow, background, progress and the window stay as they are.
void DesktopLyrics::dispose() {
    text_.clear();
    normal_colours_ = {};
    played_colours_ = {};
}

void DesktopLyrics::copy_from(const DesktopLyrics& other) {
    if (&other == this) return;
    // The window, poster, image, cached path and shown part are not copied; only look, line and
    // drawing size are.
    width_ = other.width_;
    height_ = other.height_;
    // Copying resources_ready_ means a later attach does not reset the taken-over look to the
    // defaults.
    resources_ready_ = other.resources_ready_;
    text_ = other.text_;
    progress_ = other.progress_;
    normal_colours_ = other.normal_colours_;
    normal_mode_ = other.normal_mode_;
    normal_pen_ = other.normal_pen_;
    played_colours_ = other.played_colours_;
    played_mode_ = other.played_mode_;
    played_pen_ = other.played_pen_;
    shadow_colour_ = other.shadow_colour_;
    shadow_offset_ = other.shadow_offset_;
    font_ = other.font_;
    font_style_ = other.font_style_;
    font_size_ = other.font_size_;
    font_family_ = other.font_family_;
    background_colour_ = other.background_colour_;
}

bool DesktopLyrics::create(std::optional<int> width, std::optional<int> height) {
    // An existing window is never replaced; the call fails instead.
    if (is_created()) return false;
    ui::Rect area = ui::work_area();
    width_ = width.value_or(area.width);
    height_ = height.value_or(kLyricsWindowHeight);
    // Centred across the work area's width, measured from the screen's left
    // edge; the bottom sits on the work area's bottom.
    int x = (area.width - width_) / 2;
    // Example: with a work area 1920 wide, 1040 high and starting at top 0, a 1600 by 150 window
    // gets x = 160 and y = 890.
    int y = area.top + area.height - height_;
    auto window = std::make_unique<ui::LayeredWindow>();
    // On failure the object stays without a window, but width_ and height_ already hold the asked
    // size.
    if (!window->create({x, y, width_, height_}, kLyricsWindowClass, true)) return false;
    if (!attach(std::move(window))) return false;
    // Dragging is switched on only for windows made here; attached windows keep their own setting.
    set_hit_move(true);
    return true;
}

bool DesktopLyrics::attach(std::unique_ptr<ui::LayeredWindow> window) {
    if (!window || !window->exists() || is_created()) return false;
    window_ = std::move(window);
    // init_resources does nothing when the resources were already made or copied in.
    init_resources();
    return true;
}

void DesktopLyrics::destroy() {
    // Only the window ends; the drawing state stays, so create can run again.
    if (window_) window_->destroy();
    window_.reset();
}

void DesktopLyrics::init_resources() {
    if (resources_ready_) return;
    // The flag is set before the setters so this setup runs only once per object.
    resources_ready_ = true;
    font_ = create_font_from_list(lyrics_font_list(""), kFirstFontSize, 0);
    set_font("", kDefaultFontSize, true);
    // Alpha 0 means no background, so the window stays transparent where there is no text.
    set_background(0, 0);
    set_shadow(0, kDefaultShadowAlpha, kDefaultShadowOffset);
    // Outline 0 is black, not none: only -1 removes an outline.
    set_normal_colours(kDefaultNormalFirst, kDefaultNormalSecond, 0, kFillGradient);
    set_played_colours(kDefaultPlayedFirst, kDefaultPlayedSecond, 0, kFillGradient);
}

void DesktopLyrics::set_font(std::string_view name, std::optional<int> size, bool bold, bool italic,
                             bool underline) {
    // The flags are combined, so bold and italic together give kFontBold | kFontItalic.
    int style = (bold ? ui::kFontBold : 0) | (italic ? ui::kFontItalic : 0) |
                (underline ? ui::kFontUnderline : 0);
    // Without a size the current font_size_ is used, which is 0 before any font was made.
    float pixels = size ? static_cast<float>(*size) : font_size_;
    font_ = create_font_from_list(lyrics_font_list(name), pixels, style);
    // Family, size and style come from the font that was made, not from the arguments. When no
    // font could be made they are reset, and draw_text then draws no text.
    if (font_) {
        font_family_ = font_->family;
        font_size_ = font_->pixel_size;
        font_style_ = font_->style;
    } else {
        font_family_.clear();
        font_size_ = 0;
        font_style_ = 0;
    }
}

void DesktopLyrics::set_background(int colour, int alpha, bool redraw) {
    // Reset first, so an alpha of 0 or below leaves no background at all.
    background_colour_.reset();
    if (alpha > 0) background_colour_ = colour_to_argb(colour, alpha);
    // Redraws only when asked and a window exists.
    if (redraw && is_created()) this->redraw();
}

void DesktopLyrics::set_shadow(int colour, int alpha, int offset, bool redraw) {
    shadow_colour_.reset();
    // Example: offset -3 becomes 0, so there is no shadow even with alpha 200.
    shadow_offset_ = std::max(offset, 0);
    if (alpha >= 1 && shadow_offset_ >= 1) shadow_colour_ = colour_to_argb(colour, alpha);
    if (redraw && is_created()) this->redraw();
}

void DesktopLyrics::set_normal_colours(int first, int second, int outline, int mode) {
    // The new pen, colours and mode take effect at the next redraw.
    normal_pen_ = outline_pen(outline);
    normal_colours_ = {colour_to_argb(first), colour_to_argb(second)};
    normal_mode_ = mode;
}

void DesktopLyrics::set_played_colours(int first, int second, int outline, int mode) {
    played_pen_ = outline_pen(outline);
    played_colours_ = {colour_to_argb(first), colour_to_argb(second)};
    played_mode_ = mode;
}

void DesktopLyrics::show() {
    if (is_created()) window_->show();
}

void DesktopLyrics::hide() {
    if (is_created()) window_->hide();
}

void DesktopLyrics::move(std::optional<int> left, std::optional<int> top, std::optional<int> width,
                         std::optional<int> height, bool no_redraw) {
    (void)no_redraw;
    // Without a window the call does nothing.
    if (!is_created()) return;
    ui::Rect now = window_->geometry();
    ui::Rect next = now;
    // Position and size go in pairs: when only left is given, top stays as it is, and the same
    // holds for width and height.
    if (left || top) {
        next.left = left.value_or(now.left);
        next.top = top.value_or(now.top);
    }
    if (width || height) {
        next.width = width.value_or(now.width);
        next.height = height.value_or(now.height);
    }
    // The window is touched only when the rectangle changes; width_ and height_ stay, so the
    // drawing keeps its created size.
    if (next != now) window_->set_geometry(next);
}

int DesktopLyrics::width() const {
    return is_created() ? window_->geometry().width : 0;
}

int DesktopLyrics::height() const {
    return is_created() ? window_->geometry().height : 0;
}

int DesktopLyrics::top() const {
    return is_created() ? window_->geometry().top : 0;
}

int DesktopLyrics::left() const {
    return is_created() ? window_->geometry().left : 0;
}

ui::LayeredWindow* DesktopLyrics::handle() const {
    return is_created() ? window_.get() : nullptr;
}

bool DesktopLyrics::is_created() const {
    // A window object whose desktop window has ended counts as not created.
    return window_ && window_->exists();
}

void DesktopLyrics::set_top_most(bool on) {
    if (is_created()) window_->set_top_most(on);
}

void DesktopLyrics::set_hit_move(bool on) {
    if (is_created()) window_->set_hit_move(on);
}

void DesktopLyrics::set_no_close(bool on) {
    if (is_created()) window_->set_no_close(on);
}

void DesktopLyrics::set_text(std::string_view text, std::optional<int> progress) {
    if (ui::on_window_thread()) {
        apply_text(text, progress);
        return;
    }
    // The link's thread must not draw into the window: the window thread does,
    // in the order the lines came.
    if (!poster_) return;
    // The line is copied into a string because the view may not outlive this call; the weak
    // reference expires when this object is destroyed.
    poster_([this, alive = std::weak_ptr<char>(alive_), line = std::string(text), progress] {
        if (!alive.expired()) apply_text(line, progress);
    });
}

void DesktopLyrics::apply_text(std::string_view text, std::optional<int> progress) {
    // However long the line that came, no more than a screen can show is kept.
    text_ = to_utf16_text(cut_shown_line(text));
    // Example: progress 130 becomes 100, -5 becomes 0, and no progress becomes 0.
    progress_ = std::clamp(progress.value_or(0), 0, 100);
    // The image is drawn even without a window; only the hand-over to the window is skipped.
    redraw();
}

void DesktopLyrics::redraw() {
    // A new, fully transparent picture each time: nothing of the last line stays.
    image_ = ui::ArgbImage(width_, height_);
    {
        ui::Canvas canvas(image_);
        fill_background(canvas);
        draw_text(canvas);
    }
    push_layered_bitmap();
}

void DesktopLyrics::push_layered_bitmap() {
    if (is_created()) window_->set_image(image_);
}

void DesktopLyrics::fill_background(ui::Canvas& canvas) {
    // Without a background colour the image stays fully transparent.
    if (!background_colour_) return;
    canvas.fill_rect({0, 0, static_cast<float>(width_), static_cast<float>(height_)},
                     ui::Fill::solid(*background_colour_));
}

void DesktopLyrics::draw_text(ui::Canvas& canvas) {
    // shown_ is cleared first, so with no font it stays empty.
    shown_.clear();
    if (!font_) return;
    std::u16string line = text();
    ui::TextFont font{.family = font_family_, .pixel_size = font_size_, .style = font_style_};
    // Only the part the window shows is laid out and drawn; the line was cut to
    // kMaxShownLineChars when it came.
    line.resize(ui::fit_text_line(line, font, static_cast<float>(width_)));
    shown_ = line;
    ui::SizeF size = ui::measure_text_line(line, font);
    // Centred in the window. Example: a 1920-wide window and text 800 wide give x = 560.
    ui::RectF rect{(static_cast<float>(width_) - size.width) / 2,
                   (static_cast<float>(height_) - size.height) / 2, size.width, size.height};
    const ui::VectorPath& path = line_path(line, font, rect);
    // An empty path, such as an empty line, draws nothing, not even the shadow.
    if (path.empty()) return;

    if (shadow_colour_) {
        auto offset = static_cast<float>(shadow_offset_);
        // The shadow goes first, under the outline and fill, shifted by the offset both right and
        // down.
        canvas.fill_path(path, ui::Fill::solid(*shadow_colour_), {offset, offset});
    }
    // The outline goes first, so the fill covers its inner half.
    if (normal_pen_) canvas.stroke_path(path, *normal_pen_);
    canvas.fill_path(path, make_brush(normal_mode_, normal_colours_, rect));

    // Progress 0 draws no played part, and 100 draws it with no clip. Between them the clip keeps
    // the left share: progress 40 on a rect 800 wide clips to 320 from rect.x.
    if (progress_ > 0) {
        if (progress_ < 100) {
            canvas.set_clip(
                {rect.x, rect.y, rect.width * static_cast<float>(progress_) / 100, rect.height});
        }
        // The played outline and fill are drawn over the normal ones within the clip.
        if (played_pen_) canvas.stroke_path(path, *played_pen_);
        canvas.fill_path(path, make_brush(played_mode_, played_colours_, rect));
        // The clip is cleared so it does not limit later drawing.
        canvas.reset_clip();
    }
}

const ui::VectorPath& DesktopLyrics::line_path(const std::u16string& line, const ui::TextFont& font,
                                               const ui::RectF& rect) {
    // The path is laid out again only when the line, font or rectangle changes; progress is not
    // part of the key.
    if (!laid_line_ || laid_line_->line != line || laid_line_->font != font ||
        laid_line_->rect != rect) {
        laid_line_.emplace(LaidLine{line, font, rect, ui::VectorPath::text_line(line, font, rect)});
    }
    return laid_line_->path;
}

ui::Fill DesktopLyrics::make_brush(int mode, const std::array<ui::Colour, 2>& colours,
                                   const ui::RectF& rect) const {
    // Both gradients run down from the text rectangle's top edge.
    ui::PointF top{rect.x, rect.y};
    switch (mode) {
        case kFillGradient:
            // The gradient spans exactly the rectangle's height, so the Reflect spread shows only
            // outside it.
            return ui::Fill::linear(top, {rect.x, rect.y + rect.height}, colours[0], colours[1],
                                    ui::GradientSpread::Reflect);
        case kFillHalfGradient:
            // Mirrored beyond mid-height, so the first colour comes back at the bottom.
            return ui::Fill::linear(top, {rect.x, rect.y + rect.height / 2}, colours[0], colours[1],
                                    ui::GradientSpread::Reflect);
        default:
            // Any other mode, 0 included, fills solid with the first colour.
            return ui::Fill::solid(colours[0]);
    }
}

// Does nothing with its argument.
void DesktopLyrics::reserved_a(int) {}

void DesktopLyrics::reserved_b(int) {}

std::u16string DesktopLyrics::text() const {
    // Converts the stored UTF-16 bytes back to a string.
    return utf16_bytes_to_u16(text_);
}

}  // namespace quarvel
