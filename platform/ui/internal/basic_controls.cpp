// Painted controls: super button, window button, label, slide switch, slider,
// picture box, group box, radio, and the clock row.
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/picture_painter.h"
#include "platform/ui/pictures.h"

namespace quarvel::ui::detail {
namespace {

// Base of the painted widgets: knows its control and whether the mouse is over it.
class PaintedWidget : public QWidget {
  public:
    PaintedWidget(ControlImpl* c, QWidget* parent) : QWidget(parent), c_(c) {
        setAttribute(Qt::WA_Hover, true);
    }

  protected:
    // Presses stay with the control (a click on a label never reaches the window).
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    bool hovered() const { return underMouse() && isEnabled(); }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
        return QWidget::event(e);
    }
    ControlImpl* c_;
};

double luminance(const QColor& c) {
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF();
}

// An on/off switch: a pill with a round knob.
void paint_switch(QPainter& p, const QRectF& area, bool on, bool enabled, const Palette& pal) {
    double h = std::min<double>(area.height(), area.width() / 2.0);
    QRectF track(area.left() + 0.5, area.top() + (area.height() - h) / 2 + 0.5, area.width() - 1.0,
                 h - 1.0);
    QColor fill = on ? qcolour(pal.accent) : qcolour(pal.switch_off);
    if (!enabled) fill = on ? qcolour(pal.switch_on_dim) : qcolour(pal.switch_off_dim);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    double d = track.height() - 4;
    double x = on ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(QColor(0, 0, 0, 28));
    p.drawEllipse(QRectF(x, track.top() + 3, d, d));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

// 超级按钮EX. A light caption colour means a filled accent button; a dark one a
// soft flat button (so a pair of tab buttons reads as selected / not selected by
// the caption colours their handlers give them). Without a caption it is an icon
// button whose icon takes the accent colour while its selection is 1.
class SuperButtonWidget : public PaintedWidget {
  public:
    using PaintedWidget::PaintedWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const Palette& pal = c_->pal();
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        std::string text = c_->text();
        bool selected = c_->value() != 0;
        bool enabled = isEnabled();
        if (c_->picture == pictures::kSwitch) {
            paint_switch(p, QRectF(rect()), selected, enabled, pal);
            return;
        }
        if (text.empty()) {
            if (hovered()) {
                p.setPen(Qt::NoPen);
                p.setBrush(qcolour(pal.hover));
                p.drawRoundedRect(r, skin::kRadius, skin::kRadius);
            }
            QColor icon = !enabled                ? qcolour(pal.disabled)
                          : selected || hovered() ? qcolour(pal.accent)
                                                  : qcolour_or(c_->text_colour, pal.icon);
            double inset = std::max(3.0, std::min(width(), height()) * 0.18);
            const QImage& image = static_cast<SuperButtonImpl*>(c_)->image;
            if (!image.isNull()) {
                // A picture of its own: drawn whole in the button, a ring while selected.
                const QRectF area = r.adjusted(inset / 2, inset / 2, -inset / 2, -inset / 2);
                QSizeF s = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatio);
                QRectF target(area.center().x() - s.width() / 2, area.center().y() - s.height() / 2,
                              s.width(), s.height());
                p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                QPainterPath clip;
                clip.addRoundedRect(target, 4, 4);
                p.save();
                p.setClipPath(clip);
                p.drawImage(target, image);
                p.restore();
                if (selected) {
                    p.setPen(QPen(qcolour(pal.accent), 1.5));
                    p.setBrush(Qt::NoBrush);
                    p.drawRoundedRect(r, skin::kRadius, skin::kRadius);
                }
                return;
            }
            draw_picture(p, c_->picture, r.adjusted(inset, inset, -inset, -inset), icon);
            return;
        }
        QColor caption = qcolour_or(c_->text_colour, 0xffffffff);
        bool filled = luminance(caption) > 0.6;
        QColor fill;
        if (c_->back_colour != 0) {
            fill = qcolour(c_->back_colour);
        } else if (filled) {
            fill = qcolour(hovered() ? pal.accent_dark : pal.accent);
        } else {
            fill = qcolour(hovered() ? pal.selected : pal.accent_soft);
        }
        if (!enabled) {
            fill = qcolour(pal.disabled);
            caption = QColor(Qt::white);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, skin::kRadius, skin::kRadius);
        QRectF content = r;
        if (!c_->picture.empty()) {
            double g = std::min(16.0, height() - 8.0);
            QRectF gr(r.left() + 8, r.center().y() - g / 2, g, g);
            draw_picture(p, c_->picture, gr, caption);
            content.setLeft(gr.right() + 2);
        }
        p.setPen(caption);
        p.setFont(font());
        p.drawText(content, Qt::AlignCenter, qstr(text));
    }
};

// 按钮EX: the window's own minimise and close buttons.
class WindowButtonWidget : public PaintedWidget {
  public:
    using PaintedWidget::PaintedWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const Palette& pal = c_->pal();
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor glyph = qcolour_or(c_->text_colour, pal.icon);
        if (hovered()) {
            bool danger = c_->picture == pictures::kClose;
            p.setPen(Qt::NoPen);
            p.setBrush(qcolour(danger ? pal.danger : pal.selected));
            p.drawRoundedRect(r, 4, 4);
            glyph = danger ? QColor(Qt::white) : qcolour(pal.accent);
        }
        if (!isEnabled()) glyph = qcolour(pal.disabled);
        draw_picture(p, c_->picture, r.adjusted(2, 2, -2, -2), glyph);
        if (c_->picture.empty() && !c_->text().empty()) {
            p.setPen(glyph);
            p.drawText(r, Qt::AlignCenter, qstr(c_->text()));
        }
    }
};

class LabelWidget : public QWidget {
  public:
    LabelWidget(LabelImpl* c, QWidget* parent) : QWidget(parent), c_(c) {}

  protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (c_->back_colour != 0) p.fillRect(rect(), qcolour(c_->back_colour));
        const Palette& pal = c_->pal();
        p.setPen(isEnabled() ? qcolour_or(c_->text_colour, pal.text) : qcolour(pal.disabled));
        p.setFont(font());
        int flags = c_->align == 1   ? Qt::AlignHCenter
                    : c_->align == 2 ? Qt::AlignRight
                                     : Qt::AlignLeft;
        if (c_->multi_line) {
            flags |= Qt::AlignTop | Qt::TextWordWrap;
        } else {
            flags |= Qt::AlignVCenter;
        }
        QString text = qstr(c_->text());
        if (!c_->multi_line) {
            text = p.fontMetrics().elidedText(text, Qt::ElideRight, width());
        }
        p.drawText(rect(), flags, text);
    }

  private:
    LabelImpl* c_;
};

// 滑动按钮EX: a pill with a round knob; a user click flips it and raises Changed.
class SlideSwitchWidget : public PaintedWidget {
  public:
    using PaintedWidget::PaintedWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        paint_switch(p, QRectF(rect()), c_->value() != 0, isEnabled(), c_->pal());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            c_->set_value(c_->value() != 0 ? 0 : 1);
            c_->raise(UiEvent{.kind = EventKind::Changed, .argument = c_->value()});
        }
    }
};

// 滑块条EX: the user's drag raises Changed once, with the final position.
class SliderWidget : public PaintedWidget {
  public:
    SliderWidget(SliderImpl* s, QWidget* parent) : PaintedWidget(s, parent), s_(s) {}

  protected:
    double fraction(int v) const {
        int span = s_->maximum - s_->minimum;
        if (span <= 0) return 0;
        return std::clamp(double(v - s_->minimum) / span, 0.0, 1.0);
    }
    int value_at(double x) const {
        double knob = height();
        double f = std::clamp((x - knob / 2) / std::max(1.0, width() - knob), 0.0, 1.0);
        return s_->minimum + static_cast<int>(f * (s_->maximum - s_->minimum) + 0.5);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const Palette& pal = s_->pal();
        int v = s_->dragging ? s_->drag_value : s_->value();
        double knob = std::min<double>(height(), 14);
        double th = std::max(3.0, height() / 4.0);
        double left = knob / 2, right = width() - knob / 2;
        double cy = height() / 2.0;
        double x = left + fraction(v) * (right - left);
        p.setPen(Qt::NoPen);
        p.setBrush(qcolour(pal.track));
        p.drawRoundedRect(QRectF(left, cy - th / 2, right - left, th), th / 2, th / 2);
        p.setBrush(isEnabled() ? qcolour(pal.accent) : qcolour(pal.disabled));
        p.drawRoundedRect(QRectF(left, cy - th / 2, x - left, th), th / 2, th / 2);
        if (hovered() || s_->dragging) {
            QColor halo = qcolour(pal.accent);
            halo.setAlpha(40);
            p.setBrush(halo);
            p.drawEllipse(QPointF(x, cy), knob / 2 + 3, knob / 2 + 3);
        }
        p.setBrush(Qt::white);
        p.setPen(QPen(isEnabled() ? qcolour(pal.accent) : qcolour(pal.disabled), 2));
        p.drawEllipse(QPointF(x, cy), knob / 2 - 1, knob / 2 - 1);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        s_->dragging = true;
        s_->drag_value = value_at(e->position().x());
        update();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!s_->dragging) return;
        s_->drag_value = value_at(e->position().x());
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton || !s_->dragging) return;
        s_->dragging = false;
        s_->drag_value = value_at(e->position().x());
        s_->ControlImpl::set_value(s_->drag_value);
        s_->raise(UiEvent{.kind = EventKind::Changed, .argument = s_->value()});
    }

  private:
    SliderImpl* s_;
};

// 进度条EX: a slim rounded track filled up to the position.
class ProgressBarWidget : public QWidget {
  public:
    ProgressBarWidget(ProgressBarImpl* b, QWidget* parent) : QWidget(parent), b_(b) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        int span = b_->maximum - b_->minimum;
        double f = span > 0 ? std::clamp(double(b_->value() - b_->minimum) / span, 0.0, 1.0) : 0.0;
        double h = std::min<double>(height(), 8);
        QRectF track(0, (height() - h) / 2, width(), h);
        double radius = h / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(qcolour_or(b_->back_colour, b_->pal().progress));
        p.drawRoundedRect(track, radius, radius);
        if (f > 0) {
            QRectF done(track.left(), track.top(), std::max(h, track.width() * f), h);
            p.setBrush(qcolour_or(b_->text_colour, b_->pal().accent));
            p.drawRoundedRect(done, radius, radius);
        }
    }

  private:
    ProgressBarImpl* b_;
};

class PictureWidget : public QWidget {
  public:
    PictureWidget(PictureImpl* c, QWidget* parent) : QWidget(parent), c_(c) {}

  protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (c_->back_colour != 0) p.fillRect(rect(), qcolour(c_->back_colour));
        const QImage& image = c_->data.image();
        if (!image.isNull()) {
            QSize s = image.size().scaled(size(), Qt::KeepAspectRatio);
            QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
            QPainterPath clip;
            double radius = std::min(width(), height()) >= 40 ? 6 : 0;
            clip.addRoundedRect(QRectF(target), radius, radius);
            p.setClipPath(clip);
            p.drawImage(target, image);
            return;
        }
        draw_picture(p, c_->picture, QRectF(rect()), qcolour_or(c_->text_colour, c_->pal().accent));
    }

  private:
    PictureImpl* c_;
};

// 分组框EX: a raised card; the caption sits in its top strip. With a picture it is a notice:
// the picture on the left and the text beside it.
class GroupBoxWidget : public QWidget {
  public:
    GroupBoxWidget(GroupBoxImpl* c, QWidget* parent) : QWidget(parent), c_(c) {}

  protected:
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const Palette& pal = c_->pal();
        QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(qcolour(pal.shadow));
        p.drawRoundedRect(r.translated(0, 1), 10, 10);
        p.setBrush(qcolour_or(c_->back_colour, pal.panel));
        p.setPen(QPen(qcolour(pal.border), 1));
        p.drawRoundedRect(r, 10, 10);
        std::string text = c_->text();
        if (!c_->picture.empty()) {
            double side = std::min(32.0, r.height() - 12);
            QRectF icon(r.left() + 10, r.center().y() - side / 2, side, side);
            draw_picture(p, c_->picture, icon, qcolour_or(c_->text_colour, pal.text));
            p.setPen(qcolour_or(c_->text_colour, pal.text));
            p.setFont(font());
            QRectF tr(icon.right() + 10, r.top(), r.right() - icon.right() - 18, r.height());
            p.drawText(tr, Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(qstr(text), Qt::ElideRight, int(tr.width())));
            return;
        }
        if (!text.empty()) {
            p.setPen(qcolour_or(c_->text_colour, pal.text));
            QFont f = font();
            f.setBold(true);
            p.setFont(f);
            p.drawText(QRectF(r.left() + 14, r.top() + 4, r.width() - 28, 22),
                       Qt::AlignLeft | Qt::AlignVCenter, qstr(text));
        }
    }

  private:
    GroupBoxImpl* c_;
};

class RadioWidget : public PaintedWidget {
  public:
    RadioWidget(RadioImpl* r, QWidget* parent) : PaintedWidget(r, parent), r_(r) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        double d = std::min(14, height() - 2);
        QRectF circle(1.5, (height() - d) / 2, d, d);
        bool on = r_->value() != 0;
        const Palette& pal = r_->pal();
        QColor accent = isEnabled() ? qcolour(pal.accent) : qcolour(pal.disabled);
        p.setPen(QPen(on || hovered() ? accent : qcolour(pal.ring), 1.5));
        p.setBrush(qcolour(pal.field));
        p.drawEllipse(circle);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(circle.adjusted(3.5, 3.5, -3.5, -3.5));
        }
        p.setPen(isEnabled() ? qcolour_or(r_->text_colour, pal.text) : qcolour(pal.disabled));
        p.drawText(QRectF(circle.right() + 6, 0, width() - circle.right() - 6, height()),
                   Qt::AlignLeft | Qt::AlignVCenter, qstr(r_->text()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            r_->user_check();
        }
    }

  private:
    RadioImpl* r_;
};

}  // namespace

void SuperButtonImpl::create(QWidget* parent, const FormRow&) {
    widget = new SuperButtonWidget(this, parent);
    widget->setCursor(Qt::PointingHandCursor);
}

void WindowButtonImpl::create(QWidget* parent, const FormRow&) {
    widget = new WindowButtonWidget(this, parent);
}

void LabelImpl::create(QWidget* parent, const FormRow& row) {
    multi_line = row.multi_line;
    widget = new LabelWidget(this, parent);
}

void SlideSwitchImpl::create(QWidget* parent, const FormRow&) {
    widget = new SlideSwitchWidget(this, parent);
    widget->setCursor(Qt::PointingHandCursor);
}

void SliderImpl::create(QWidget* parent, const FormRow& row) {
    minimum = row.minimum;
    maximum = row.maximum > row.minimum ? row.maximum : row.minimum;
    value_ = std::clamp(row.value, minimum, maximum);
    widget = new SliderWidget(this, parent);
}

void SliderImpl::set_value(int v) {
    ControlImpl::set_value(std::clamp(v, minimum, maximum));
}

void ProgressBarImpl::create(QWidget* parent, const FormRow& row) {
    minimum = row.minimum;
    maximum = row.maximum > row.minimum ? row.maximum : row.minimum;
    value_ = std::clamp(row.value, minimum, maximum);
    widget = new ProgressBarWidget(this, parent);
}

void PictureImpl::create(QWidget* parent, const FormRow&) {
    widget = new PictureWidget(this, parent);
}

void PictureImpl::set_data(PictureData d) {
    data = std::move(d);
    if (widget) data.show_in(widget);
    repaint();
}

void GroupBoxImpl::create(QWidget* parent, const FormRow&) {
    widget = new GroupBoxWidget(this, parent);
}

void RadioImpl::create(QWidget* parent, const FormRow&) {
    widget = new RadioWidget(this, parent);
}

void RadioImpl::user_check() {
    if (value_ != 0) return;
    // Radios that share a parent (and page) form one group.
    for (auto& other : form->controls) {
        if (other.get() != this && other->kind == ControlKind::Radio &&
            other->parent_name == parent_name && other->page == page) {
            other->set_value(0);
        }
    }
    set_value(1);
    raise(UiEvent{.kind = EventKind::Changed, .argument = 1});
}

ClockControlImpl::ClockControlImpl(FormWindowImpl* f, const FormRow& row)
    : ControlImpl(f, row), clock(std::make_unique<runtime::Clock>()) {}

ClockControlImpl::~ClockControlImpl() = default;

void ClockControlImpl::create(QWidget*, const FormRow& row) {
    clock->set_handler([this] { raise(UiEvent{.kind = EventKind::Tick}); });
    clock->set_period(row.value);
}

void ClockControlImpl::set_value(int v) {
    clock->set_period(v);
}
int ClockControlImpl::value() const {
    return clock->period();
}

}  // namespace quarvel::ui::detail
