#pragma once
// A 32-bit picture with per-pixel alpha that a program draws into (see
// canvas.h) and a layered window shows. Copies share the pixels until one of
// them is drawn into, so handing a finished picture on costs nothing.

#include <memory>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

namespace detail {
class ArgbImageImpl;
}

class ArgbImage {
  public:
    // Largest width and height we make a picture of; larger requests give an empty one.
    static constexpr int kMaxSide = 16384;

    ArgbImage();
    // Every pixel fully transparent (0). Empty when a side is below 1 or above kMaxSide.
    ArgbImage(int width, int height);
    ~ArgbImage();
    ArgbImage(const ArgbImage& other);
    ArgbImage& operator=(const ArgbImage& other);
    ArgbImage(ArgbImage&& other) noexcept;
    ArgbImage& operator=(ArgbImage&& other) noexcept;

    bool empty() const;
    int width() const;
    int height() const;
    // The pixel as 0xAARRGGBB, not premultiplied; 0 outside the picture.
    Colour pixel(int x, int y) const;

    detail::ArgbImageImpl* impl() const { return impl_.get(); }

  private:
    std::unique_ptr<detail::ArgbImageImpl> impl_;
};

}  // namespace quarvel::ui
