#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/ui/internal/skin.h"

namespace quarvel::ui {

void set_clipboard_text(std::string_view text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(detail::qstr(text));
}

std::string clipboard_text() {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? detail::utf8(c->text()) : std::string();
}

}  // namespace quarvel::ui
