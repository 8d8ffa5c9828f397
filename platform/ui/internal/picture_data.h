#pragma once
// Pictures made from bytes that came from files, peers or web services: a still image, or an
// animation that steps through its frames on the runtime's clocks. Every picture is checked
// before it is decoded: a known format, a size within bounds, and at most so many pixels.
// Identical animated bytes share one animation, so a chat full of the same emoticon holds its
// frames once.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/clock.h"

namespace quarvel::ui::detail {

// Bounds of what is decoded at all.
inline constexpr std::size_t kMaxPictureBytes = 16u * 1024 * 1024;
inline constexpr long long kMaxPicturePixels = 4096LL * 4096LL;
// An animation keeps at most this many decoded pixels (all frames together) and frames; a
// longer one loops over the frames that fit.
inline constexpr long long kMaxAnimationPixels = 8LL * 1024 * 1024;
inline constexpr int kMaxAnimationFrames = 1000;
// Decoding an animation stops once its frames, at the size the file gives them, have come to
// this many pixels: a huge canvas with many frames would otherwise hold the window for seconds.
// It then loops over the frames decoded.
inline constexpr long long kMaxAnimationSourcePixels = 64LL * 1024 * 1024;
// The most pixels a still keeps when the picture's budget (below) is spent.
inline constexpr long long kOverBudgetStillPixels = 64 * 64;

class Animation {
  public:
    Animation(std::vector<QImage> frames, std::vector<int> delays);
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    const QImage& frame() const { return frames_[index_]; }
    int frame_count() const { return static_cast<int>(frames_.size()); }
    // What its frames take in memory.
    std::size_t bytes() const;
    int index() const { return index_; }
    // Widgets that show this animation repaint at every frame while they exist.
    void add_viewer(QWidget* w);

  private:
    void step();
    std::vector<QImage> frames_;
    std::vector<int> delays_;
    int index_ = 0;
    std::vector<QPointer<QWidget>> viewers_;
    runtime::Clock clock_;
};

// What a picture element holds.
struct PictureData {
    std::string bytes;  // as given, kept for copying
    QImage still;       // a still picture
    std::shared_ptr<Animation> animation;

    bool empty() const { return still.isNull() && !animation; }
    // The image to paint now.
    const QImage& image() const;
    void show_in(QWidget* viewer) const {
        if (animation) animation->add_viewer(viewer);
    }
};

// How a picture is decoded.
struct DecodeLimits {
    // Pictures (every frame) larger than this are decoded scaled down to fit it, keeping their
    // shape: no larger than they are shown. An invalid size keeps them as they are.
    QSize bound = QSize(512, 512);
    // The pixels the decoded picture may take in all, -1 for no limit but the ones above. Over
    // it an animation keeps its first frame only, and a still (a first frame too) is kept at
    // most kOverBudgetStillPixels large. An animation already decoded for the same bytes and
    // bound is shared: it costs nothing more, and is handed out whatever the budget.
    long long budget_pixels = -1;
    // Keep a copy of the bytes in the result (for handing them out again).
    bool keep_bytes = true;
};

// Decodes the bytes; an empty result when they are no picture or break a bound.
PictureData decode_picture_data(std::string_view bytes, const DecodeLimits& limits);
inline PictureData decode_picture_data(std::string_view bytes, QSize bound = QSize(512, 512)) {
    return decode_picture_data(bytes, DecodeLimits{.bound = bound});
}

// What the decoded frames of a picture take in memory (an animation counted whole).
std::size_t picture_bytes(const PictureData& picture);

}  // namespace quarvel::ui::detail
