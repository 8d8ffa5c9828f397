// 图标列表框EX: items laid out left to right in rows of equal cells, scrolled
// vertically. Pictures are scaled into the cell; a visible title sits below.
#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <algorithm>

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/skin.h"

namespace quarvel::ui::detail {
namespace {

constexpr int kTitleHeight = 24;

class IconListWidget : public QAbstractScrollArea {
  public:
    IconListWidget(IconListImpl* l, QWidget* parent) : QAbstractScrollArea(parent), l_(l) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setMouseTracking(true);
        // Without a colour of its own the grid shows the page behind it, not the palette's
        // white base.
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(24);
        setStyleSheet(scroll_bar_style(l->form->theme));
    }
    void update_scroll() {
        int rows = l_->items.empty()
                       ? 0
                       : (static_cast<int>(l_->items.size()) + l_->columns() - 1) / l_->columns();
        int total = rows * l_->item_height;
        verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
        verticalScrollBar()->setPageStep(std::max(1, viewport()->height()));
        viewport()->update();
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        update_scroll();
    }
    void scrollContentsBy(int, int) override {
        viewport()->update();
        // Another item lies under the mouse now: its hover events follow.
        l_->hover_at_cursor();
    }

  public:
    void set_hover_at(QPoint pos) { set_hover(pos.x() < 0 ? -1 : l_->index_at(pos)); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (l_->back_colour != 0) p.fillRect(viewport()->rect(), qcolour(l_->back_colour));
        int offset = l_->scroll_offset();
        const Palette& pal = l_->pal();
        p.setFont(font());
        for (int i = 0; i < static_cast<int>(l_->items.size()); ++i) {
            QRect cell = l_->item_rect(i).translated(0, -offset);
            if (cell.bottom() < 0 || cell.top() > viewport()->height()) continue;
            const auto& item = l_->items[i];
            bool titled = !item.title.empty() && (item.title_colour >> 24) != 0;
            QRect inner = cell.adjusted(6, 6, -6, -6);
            QRect pic = titled ? inner.adjusted(0, 0, 0, -kTitleHeight) : inner;
            if (i == l_->hover) {
                p.setPen(Qt::NoPen);
                p.setBrush(qcolour(pal.hover));
                p.drawRoundedRect(QRectF(cell.adjusted(2, 2, -2, -2)), 8, 8);
            }
            // Square pictures sit centred; the title lines up under them.
            QRect target = pic;
            const QImage& picture = item.picture.image();
            if (!picture.isNull()) {
                QSize sz = picture.size().scaled(pic.size(), Qt::KeepAspectRatio);
                target =
                    QRect(pic.left() + (pic.width() - sz.width()) / 2,
                          pic.top() + (pic.height() - sz.height()) / 2, sz.width(), sz.height());
                p.save();
                QPainterPath clip;
                clip.addRoundedRect(QRectF(target), 6, 6);
                p.setClipPath(clip);
                p.drawImage(target, picture);
                p.restore();
            } else {
                int side = std::min(pic.width(), pic.height());
                target = QRect(pic.left() + (pic.width() - side) / 2, pic.top(), side, side);
                p.setPen(Qt::NoPen);
                p.setBrush(qcolour(pal.rule));
                p.drawRoundedRect(QRectF(target), 6, 6);
            }
            if (titled) {
                QRect tr(target.left(), pic.bottom() + 2, target.width(), kTitleHeight - 2);
                p.setPen(i == l_->hover ? qcolour(pal.accent) : qcolour(item.title_colour));
                p.drawText(
                    tr, Qt::AlignLeft | Qt::AlignVCenter,
                    p.fontMetrics().elidedText(qstr(item.title), Qt::ElideRight, tr.width()));
            }
        }
    }
    void set_hover(int index) {
        if (index == l_->hover) return;
        int old = l_->hover;
        l_->hover = index;
        viewport()->update();
        if (old >= 0)
            l_->raise(UiEvent{.kind = EventKind::Element, .code = kElementLeave, .row = old});
        if (index >= 0)
            l_->raise(UiEvent{.kind = EventKind::Element, .code = kElementEnter, .row = index});
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        set_hover(l_->index_at(e->position().toPoint()));
    }
    void leaveEvent(QEvent* e) override {
        set_hover(-1);
        QAbstractScrollArea::leaveEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) l_->pressed = l_->index_at(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        int index = l_->index_at(e->position().toPoint());
        bool same = index >= 0 && index == l_->pressed;
        l_->pressed = -1;
        if (same) {
            QPoint g = e->globalPosition().toPoint();
            l_->raise(UiEvent{.kind = EventKind::Element,
                              .code = kElementClick,
                              .row = index,
                              .position = {g.x(), g.y()}});
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        int index = l_->index_at(e->position().toPoint());
        if (e->button() == Qt::LeftButton && index >= 0)
            l_->raise(UiEvent{.kind = EventKind::DoubleClick, .argument = index, .row = index});
    }

  private:
    IconListImpl* l_;
};

IconListWidget* icon_widget(QWidget* w) {
    return static_cast<IconListWidget*>(w);
}

}  // namespace

void IconListImpl::create(QWidget* parent, const FormRow&) {
    widget = new IconListWidget(this, parent);
}

int IconListImpl::columns() const {
    if (!widget) return 1;
    const int room =
        std::min(widget->width() - right_margin, icon_widget(widget)->viewport()->width()) - margin;
    return std::max(1, room / std::max(1, item_width));
}

QRect IconListImpl::item_rect(int index) const {
    int c = columns();
    return QRect(margin + (index % c) * item_width, (index / c) * item_height, item_width,
                 item_height);
}

int IconListImpl::scroll_offset() const {
    return widget ? icon_widget(widget)->verticalScrollBar()->value() : 0;
}

int IconListImpl::index_at(QPoint pos) const {
    QPoint content(pos.x() - margin, pos.y() + scroll_offset());
    if (content.x() < 0 || content.y() < 0) return -1;
    int col = content.x() / std::max(1, item_width);
    if (col >= columns()) return -1;
    int index = (content.y() / std::max(1, item_height)) * columns() + col;
    return index < static_cast<int>(items.size()) ? index : -1;
}

void IconListImpl::hover_at_cursor() {
    if (!widget || hover < 0) return;
    icon_widget(widget)->set_hover_at(cursor_within(viewport()).value_or(QPoint(-1, -1)));
}

QWidget* IconListImpl::viewport() const {
    return widget ? icon_widget(widget)->viewport() : nullptr;
}

void IconListImpl::changed_layout() {
    if (widget) icon_widget(widget)->update_scroll();
}

void IconListImpl::ensure_visible(int index) {
    if (!widget || index < 0 || index >= static_cast<int>(items.size())) return;
    auto* w = icon_widget(widget);
    QRect r = item_rect(index);
    QScrollBar* bar = w->verticalScrollBar();
    if (r.top() < bar->value()) {
        bar->setValue(r.top());
    } else if (r.bottom() + 1 > bar->value() + w->viewport()->height()) {
        bar->setValue(r.bottom() + 1 - w->viewport()->height());
    }
}

}  // namespace quarvel::ui::detail
