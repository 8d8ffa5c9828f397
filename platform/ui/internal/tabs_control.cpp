// 选择夹EX: pages of child controls. Without page titles the pages fill the
// control (windows that switch pages with their own buttons); with titles a
// flat tab strip sits on top and a click on it raises Changed. A back colour
// makes it a card of its own (a drawer sliding over the window).
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui::detail {
namespace {

constexpr int kStripHeight = 30;

class TabsWidget : public QWidget {
  public:
    TabsWidget(TabsImpl* t, QWidget* parent) : QWidget(parent), t_(t) {}

  protected:
    int tab_at(QPoint p) const {
        if (t_->titles.isEmpty() || p.y() >= kStripHeight) return -1;
        int w = width() / std::max<qsizetype>(1, t_->titles.size());
        int i = w > 0 ? p.x() / w : -1;
        return i < t_->titles.size() ? i : -1;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        if (t_->back_colour != 0) {
            p.setPen(QPen(qcolour(t_->pal().border), 1));
            p.setBrush(qcolour(t_->back_colour));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        }
        if (t_->titles.isEmpty()) return;
        int n = static_cast<int>(t_->titles.size());
        int w = width() / n;
        for (int i = 0; i < n; ++i) {
            QRect r(i * w, 0, w, kStripHeight);
            bool current = i == t_->value();
            const Palette& pal = t_->pal();
            p.setPen(current ? qcolour(pal.accent) : qcolour_or(t_->text_colour, pal.text));
            p.drawText(r, Qt::AlignCenter, t_->titles[i]);
            if (current) {
                p.setPen(Qt::NoPen);
                p.setBrush(qcolour(t_->pal().accent));
                p.drawRoundedRect(QRectF(r.center().x() - 12, kStripHeight - 3, 24, 3), 1.5, 1.5);
            }
        }
        p.setPen(qcolour(t_->pal().border));
        p.drawLine(0, kStripHeight - 1, width(), kStripHeight - 1);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        int i = tab_at(e->position().toPoint());
        if (e->button() == Qt::LeftButton && i >= 0 && i != t_->value()) {
            t_->set_value(i);
            t_->raise(UiEvent{.kind = EventKind::Changed, .argument = i});
        }
    }
    void resizeEvent(QResizeEvent*) override { t_->layout_pages(); }

  private:
    TabsImpl* t_;
};

}  // namespace

void TabsImpl::create(QWidget* parent, const FormRow& row) {
    if (!row.text.empty()) titles = qstr(row.text).split(QChar('|'));
    widget = new TabsWidget(this, parent);
    for (int i = 0; i < titles.size(); ++i) child_parent(i);
}

int TabsImpl::header_height() const {
    return titles.isEmpty() ? 0 : kStripHeight;
}

QWidget* TabsImpl::child_parent(int page_index) {
    if (!widget || page_index < 0 || page_index > 63) return widget;
    while (static_cast<int>(pages.size()) <= page_index) {
        auto* page_widget = new QWidget(widget);
        pages.emplace_back(page_widget);
        // A press on a page's background belongs to the tab control (windows
        // are dragged by it).
        form->watch(page_widget, this);
    }
    layout_pages();
    return pages[page_index];
}

void TabsImpl::layout_pages() {
    if (!widget) return;
    int top = header_height();
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!pages[i]) continue;
        pages[i]->setGeometry(0, top, widget->width(), widget->height() - top);
        pages[i]->setVisible(static_cast<int>(i) == value_);
    }
}

void TabsImpl::set_value(int v) {
    if (v < 0) return;
    // The focus leaves a page that goes with it for the tab control, not for a field of the
    // page that comes.
    if (widget && v != value_) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (static_cast<int>(i) != v) keep_focus_out_of(pages[i], widget);
        }
    }
    value_ = v;
    layout_pages();
    repaint();
}

void TabsImpl::set_text(std::string_view text) {
    text_ = std::string(text);
    titles = text.empty() ? QStringList() : qstr(text).split(QChar('|'));
    layout_pages();
    repaint();
}

}  // namespace quarvel::ui::detail
