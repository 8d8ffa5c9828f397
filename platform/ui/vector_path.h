#pragma once
// Text as vector outlines, for pictures a program draws itself (the desktop
// lyrics): fonts chosen by family name with a fall-back to the system's CJK
// family, one-line measuring, and a path holding a line of text that a Canvas
// can fill, outline and clip. Sizes are in pixels.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quarvel::ui {

struct PointF {
    float x = 0;
    float y = 0;
    bool operator==(const PointF&) const = default;
};

struct SizeF {
    float width = 0;
    float height = 0;
    bool operator==(const SizeF&) const = default;
};

struct RectF {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const RectF&) const = default;
};

// Font style bits, as the programs combine them.
inline constexpr int kFontBold = 1;
inline constexpr int kFontItalic = 2;
inline constexpr int kFontUnderline = 4;

// A font of an installed family. Glyphs the family lacks come from the
// system's other fonts, as text on the desktop does.
struct TextFont {
    std::string family = {};
    float pixel_size = 0;
    int style = 0;
    bool operator==(const TextFont&) const = default;
};

// True when a family of that name (any of its localised names, any case) is
// installed. Substitutes the forms' Windows names map to do not count.
bool font_family_installed(std::string_view family);
// The CJK family every list of font names ends with, so Chinese text always
// has a font.
std::string system_cjk_family();

// Width (advance) and height (ascent + descent) of one line of text.
// Zero without a running toolkit or with a font below 1 pixel.
SizeF measure_text_line(std::u16string_view text, const TextFont& font);

// How many UTF-16 units from the start of the text fit in one line `max_width` pixels wide
// (never half a surrogate pair): all of them when the whole text fits. Without a running
// toolkit or a usable font nothing is measured and the whole length is returned.
std::size_t fit_text_line(std::u16string_view text, const TextFont& font, float max_width);

namespace detail {
class VectorPathImpl;
}

class VectorPath {
  public:
    VectorPath();
    ~VectorPath();
    VectorPath(const VectorPath& other);
    VectorPath& operator=(const VectorPath& other);

    // One line of text laid into `layout`: centred across it, its top line at
    // the layout's top, never wrapped.
    static VectorPath text_line(std::u16string_view text, const TextFont& font,
                                const RectF& layout);

    void translate(float dx, float dy);
    bool empty() const;
    RectF bounds() const;

    detail::VectorPathImpl* impl() const { return impl_.get(); }

  private:
    std::unique_ptr<detail::VectorPathImpl> impl_;
};

}  // namespace quarvel::ui
