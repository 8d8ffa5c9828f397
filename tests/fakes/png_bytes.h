#pragma once
// PNG files of one colour, made with Qt, for the tests of pictures shown, stored or sent.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <string>

namespace quarvel::testing {

// A width x height PNG filled with `colour`. A one-bit picture is filled with 0 unless the
// colour is Qt::color1: many pixels in few bytes.
inline std::string png_bytes(int width, int height, const QColor& colour,
                             QImage::Format format = QImage::Format_ARGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace quarvel::testing
