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

class Animation {
  public:
    Animation(std::vector<QImage> frames, std::vector<int> delays);
    ~Animation();
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    const QImage& frame() const { return frames_[index_]; }
    int frame_count() const { return static_cast<int>(frames_.size()); }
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

// Decodes the bytes; an empty result when they are no picture or break a bound. Frames of an
// animation larger than `bound` are scaled down to fit it (stills stay as they are).
PictureData decode_picture_data(std::string_view bytes, QSize bound = QSize(512, 512));

}  // namespace quarvel::ui::detail
