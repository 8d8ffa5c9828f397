#include "platform/ui/qt_bridge.h"

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/layered_window_impl.h"

namespace quarvel::ui {

QWidget* widget_of(const Control& control) {
    return control.impl() ? control.impl()->widget.data() : nullptr;
}

QWidget* widget_of(const FormWindow& window) {
    return window.impl() ? window.impl()->top.get() : nullptr;
}

QWidget* widget_of(const LayeredWindow& window) {
    return window.exists() ? window.impl()->widget.data() : nullptr;
}

void set_picture_image(Picture picture, const QImage& image) {
    auto* p = dynamic_cast<detail::PictureImpl*>(picture.impl());
    if (!p) return;
    detail::PictureData canvas;
    canvas.still = image;
    p->set_data(std::move(canvas));
}

}  // namespace quarvel::ui
