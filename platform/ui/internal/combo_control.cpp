// 组合框EX: a drop-down list. Choosing an item raises Changed; code does not.
#include <QAbstractItemView>
#include <QComboBox>
#include <QSignalBlocker>

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui::detail {

void ComboImpl::create(QWidget* parent, const FormRow& row) {
    box = new QComboBox(parent);
    box->setEditable(false);
    box->setMaxVisibleItems(12);
    if (!row.text.empty()) {
        for (const QString& item : qstr(row.text).split(QChar('|'))) box->addItem(item);
    }
    if (row.value >= 0 && row.value < box->count()) box->setCurrentIndex(row.value);
    // activated fires for the user's choice only.
    QObject::connect(box, &QComboBox::activated, [this](int index) {
        raise(UiEvent{.kind = EventKind::Changed, .argument = index});
    });
    widget = box;
    colours_changed();
}

int ComboImpl::value() const { return box ? box->currentIndex() : -1; }

void ComboImpl::set_value(int v) {
    if (!box) return;
    QSignalBlocker block(box);
    box->setCurrentIndex(v >= 0 && v < box->count() ? v : -1);
}

std::string ComboImpl::text() const { return box ? utf8(box->currentText()) : std::string(); }

void ComboImpl::set_text(std::string_view text) {
    if (!box) return;
    // A non-editable combo shows its items only: select the matching one.
    QSignalBlocker block(box);
    int i = box->findText(qstr(text));
    if (i >= 0) box->setCurrentIndex(i);
}

void ComboImpl::colours_changed() {
    if (!box) return;
    QString text = qcolour_or(text_colour, skin::kText).name(QColor::HexArgb);
    QString accent = qcolour(skin::kAccent).name();
    box->setStyleSheet(
        QString("QComboBox { color: %1; background: white; border: 1px solid #dfe4ec;"
                " border-radius: 6px; padding: 0 8px; }"
                "QComboBox:hover, QComboBox:focus { border-color: %2; }"
                "QComboBox:disabled { color: #9aa3ae; background: #f0f2f5; }"
                "QComboBox::drop-down { border: none; width: 20px; }"
                "QComboBox::down-arrow { width: 0; height: 0; border-left: 4px solid transparent;"
                " border-right: 4px solid transparent; border-top: 5px solid #8a94a3; }"
                "QComboBox QAbstractItemView { background: white; border: 1px solid #dfe4ec;"
                " selection-background-color: #e3ecff; selection-color: %1; outline: 0; }")
            .arg(text, accent));
}

}  // namespace quarvel::ui::detail
