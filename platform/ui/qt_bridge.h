#pragma once
// Qt access to form windows and controls for code that lives on the Qt side:
// the runtime's own tests and painters such as the audio spectrum. Program
// cores use the Qt-free headers instead.

#include <QImage>

#include "platform/ui/controls.h"
#include "platform/ui/form_window.h"
#include "platform/ui/layered_window.h"

class QWidget;

namespace quarvel::ui {

QWidget* widget_of(const Control& control);
QWidget* widget_of(const FormWindow& window);
QWidget* widget_of(const LayeredWindow& window);
// Shows an image in a picture box (a canvas frame painted by someone else).
void set_picture_image(Picture picture, const QImage& image);

}  // namespace quarvel::ui
