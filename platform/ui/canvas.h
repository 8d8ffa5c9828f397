#pragma once
// Antialiased drawing into an ArgbImage: rectangles and vector paths filled
// with a solid colour or a two-colour linear gradient, outlined with a pen,
// optionally clipped to a rectangle. Drawing is "over": what lies beneath
// shows through translucent colours.

#include <memory>

#include "platform/ui/argb_image.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/vector_path.h"

namespace quarvel::ui {

// What a gradient does beyond its two end points: keep the end colours, or
// mirror itself again and again.
enum class GradientSpread { Pad, Reflect };

struct Fill {
    enum class Kind { Solid, LinearGradient };
    Kind kind = Kind::Solid;
    Colour first = 0;   // ARGB; the solid colour, or the colour at `start`
    Colour second = 0;  // ARGB; the colour at `end`
    PointF start = {};
    PointF end = {};
    GradientSpread spread = GradientSpread::Pad;

    static Fill solid(Colour colour) { return Fill{.kind = Kind::Solid, .first = colour}; }
    static Fill linear(PointF from, PointF to, Colour first, Colour second, GradientSpread spread) {
        return Fill{.kind = Kind::LinearGradient,
                    .first = first,
                    .second = second,
                    .start = from,
                    .end = to,
                    .spread = spread};
    }
    bool operator==(const Fill&) const = default;
};

struct Pen {
    Colour colour = 0;  // ARGB
    float width = 1;    // pixels
    bool operator==(const Pen&) const = default;
};

namespace detail {
class CanvasImpl;
}

class Canvas {
  public:
    // Draws into `image` until the canvas goes; the image must outlive it.
    // An empty image, or no running toolkit, gives a canvas that draws nothing.
    explicit Canvas(ArgbImage& image);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool active() const;
    void fill_rect(const RectF& rect, const Fill& fill);
    // `offset` moves the path (right and down) for this fill only.
    void fill_path(const VectorPath& path, const Fill& fill, PointF offset = {});
    void stroke_path(const VectorPath& path, const Pen& pen);
    // Later drawing lands only inside `rect` until reset_clip().
    void set_clip(const RectF& rect);
    void reset_clip();

  private:
    std::unique_ptr<detail::CanvasImpl> impl_;
};

}  // namespace quarvel::ui
