#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/ui/internal/picture_data.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui {

void set_clipboard_text(std::string_view text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(detail::qstr(text));
}

std::string clipboard_text() {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? detail::utf8(c->text()) : std::string();
}

bool set_clipboard_picture(std::string_view bytes) {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c) return false;
    detail::PictureData picture = detail::decode_picture_data(bytes, QSize());
    // An animation goes on the clipboard as its first frame, as other programs show it.
    QImage image = picture.animation ? picture.animation->frame() : picture.still;
    if (image.isNull()) return false;
    c->setImage(image);
    return !c->image().isNull();
}

bool clipboard_has_picture() {
    QClipboard* c = QGuiApplication::clipboard();
    return c && !c->image().isNull();
}

Size clipboard_picture_size() {
    QClipboard* c = QGuiApplication::clipboard();
    if (!c) return {};
    QImage image = c->image();
    return {image.width(), image.height()};
}

}  // namespace quarvel::ui
