#pragma once
// Inside of VectorPath: the whole path, and the same outlines in pieces whose
// bounding boxes do not meet. The raster engine fills a long line of text much
// faster piece by piece than as one path (the cost of one fill grows with the
// path's width), and since outlines whose boxes do not meet cannot cover the
// same point, filling the pieces gives the same picture.

#include <QPainterPath>
#include <optional>
#include <vector>

namespace quarvel::ui::detail {

class VectorPathImpl {
  public:
    // Made on first use.
    const std::vector<QPainterPath>& pieces() const;
    void translate(qreal dx, qreal dy);

    QPainterPath path;

  private:
    mutable std::optional<std::vector<QPainterPath>> pieces_;
};

}  // namespace quarvel::ui::detail
