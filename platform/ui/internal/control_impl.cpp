#include "platform/ui/internal/control_impl.h"

#include "platform/ui/hover_tip.h"
#include "platform/ui/internal/form_window_impl.h"

namespace quarvel::ui::detail {

ControlImpl::ControlImpl(FormWindowImpl* f, const FormRow& row)
    : form(f),
      name(row.name),
      parent_name(row.parent),
      page(row.page),
      kind(row.kind),
      visible_flag(row.visible),
      enabled_flag(row.enabled),
      text_colour(row.text_colour),
      back_colour(row.back_colour),
      font_size(row.font_size),
      bold(row.bold),
      picture(row.picture),
      align(row.align),
      text_(row.text),
      value_(row.value) {}

ControlImpl::~ControlImpl() = default;

void keep_focus_out_of(QWidget* leaving, QWidget* holder) {
    if (leaving == nullptr || holder == nullptr) return;
    QWidget* focus = leaving->window()->focusWidget();
    if (focus != nullptr && (focus == leaving || leaving->isAncestorOf(focus)))
        holder->setFocus(Qt::OtherFocusReason);
}

QWidget* ControlImpl::child_parent(int) {
    return widget;
}

const Palette& ControlImpl::pal() const {
    return palette(form->theme);
}

void ControlImpl::set_text(std::string_view text) {
    text_ = std::string(text);
    repaint();
}

void ControlImpl::set_value(int v) {
    value_ = v;
    repaint();
}

void ControlImpl::set_enabled(bool on) {
    enabled_flag = on;
    if (widget) widget->setEnabled(on);
    repaint();
}

void ControlImpl::colours_changed() {
    repaint();
}

void ControlImpl::repaint() {
    if (widget) widget->update();
}

void ControlImpl::raise(UiEvent ev) {
    ev.control = name;
    form->raise(ev);
}

std::optional<QPoint> cursor_within(const QWidget* widget) {
    if (widget == nullptr) return std::nullopt;
    const Point at = cursor_position();
    const QPoint local = widget->mapFromGlobal(QPoint(at.x, at.y));
    if (!widget->rect().contains(local)) return std::nullopt;
    return local;
}

}  // namespace quarvel::ui::detail
