// 组合框EX: a drop-down list. Choosing an item raises Changed; code does not.
#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QPolygonF>
#include <QSignalBlocker>

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui::detail {
namespace {

// The closed box is painted by us: rounded field, text, and a drawn chevron.
class ComboWidget : public QComboBox {
  public:
    ComboWidget(ComboImpl* c, QWidget* parent) : QComboBox(parent), c_(c) {
        setAttribute(Qt::WA_Hover, true);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const Palette& pal = c_->pal();
        bool hot = isEnabled() && (underMouse() || hasFocus());
        p.setPen(QPen(qcolour(hot ? pal.accent : pal.border), 1));
        p.setBrush(isEnabled() ? qcolour(pal.field) : qcolour(pal.field_off));
        p.drawRoundedRect(r, skin::kRadius, skin::kRadius);
        QColor text = isEnabled() ? qcolour_or(c_->text_colour, pal.text) : qcolour(pal.disabled);
        p.setPen(text);
        QRectF tr = r.adjusted(8, 0, -22, 0);
        p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(currentText(), Qt::ElideRight, int(tr.width())));
        QPointF c(r.right() - 11, r.center().y() + 1);
        Colour arrow = c_->form->theme == Theme::Dark ? pal.icon : 0xff8a94a3;
        p.setPen(QPen(qcolour(arrow), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)}));
    }

  private:
    ComboImpl* c_;
};

}  // namespace

void ComboImpl::create(QWidget* parent, const FormRow& row) {
    box = new ComboWidget(this, parent);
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

int ComboImpl::value() const {
    return box ? box->currentIndex() : -1;
}

void ComboImpl::set_value(int v) {
    if (!box) return;
    QSignalBlocker block(box);
    box->setCurrentIndex(v >= 0 && v < box->count() ? v : -1);
}

std::string ComboImpl::text() const {
    return box ? utf8(box->currentText()) : std::string();
}

void ComboImpl::set_text(std::string_view text) {
    if (!box) return;
    // A non-editable combo shows its items only: select the matching one.
    QSignalBlocker block(box);
    int i = box->findText(qstr(text));
    if (i >= 0) box->setCurrentIndex(i);
}

void ComboImpl::colours_changed() {
    if (!box) return;
    const Palette& p = pal();
    QString text = qcolour_or(text_colour, p.text).name(QColor::HexArgb);
    box->setStyleSheet(QString("QComboBox QAbstractItemView { background: %2; color: %1;"
                               " border: 1px solid %3; selection-background-color: %4;"
                               " selection-color: %1; outline: 0; }")
                           .arg(text, css(p.field), css(p.border), css(p.selected)));
}

}  // namespace quarvel::ui::detail
