#pragma once
// Inside of ArgbImage: a premultiplied QImage, the format QPainter draws
// fastest into and a translucent window shows without conversion.

#include <QImage>

namespace quarvel::ui::detail {

class ArgbImageImpl {
  public:
    QImage image;
};

}  // namespace quarvel::ui::detail
