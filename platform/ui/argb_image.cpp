#include "platform/ui/argb_image.h"

#include "platform/ui/internal/argb_image_impl.h"

namespace quarvel::ui {

ArgbImage::ArgbImage() : impl_(std::make_unique<detail::ArgbImageImpl>()) {}

ArgbImage::ArgbImage(int width, int height) : ArgbImage() {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    image.fill(Qt::transparent);
    impl_->image = std::move(image);
}

ArgbImage::~ArgbImage() = default;

ArgbImage::ArgbImage(const ArgbImage& other)
    : impl_(std::make_unique<detail::ArgbImageImpl>(*other.impl_)) {}

ArgbImage& ArgbImage::operator=(const ArgbImage& other) {
    if (this != &other) impl_->image = other.impl_->image;
    return *this;
}

// A moved-from picture stays usable and empty.
ArgbImage::ArgbImage(ArgbImage&& other) noexcept : ArgbImage() {
    impl_->image.swap(other.impl_->image);
}

ArgbImage& ArgbImage::operator=(ArgbImage&& other) noexcept {
    if (this != &other) {
        impl_->image = QImage();
        impl_->image.swap(other.impl_->image);
    }
    return *this;
}

bool ArgbImage::empty() const {
    return impl_->image.isNull();
}

int ArgbImage::width() const {
    return impl_->image.width();
}

int ArgbImage::height() const {
    return impl_->image.height();
}

Colour ArgbImage::pixel(int x, int y) const {
    const QImage& image = impl_->image;
    if (image.isNull() || x < 0 || y < 0 || x >= image.width() || y >= image.height()) return 0;
    return static_cast<Colour>(qUnpremultiply(image.pixel(x, y)));
}

}  // namespace quarvel::ui
