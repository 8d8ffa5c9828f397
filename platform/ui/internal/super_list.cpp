#include "platform/ui/internal/super_list.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextOption>
#include <algorithm>
#include <optional>

#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/picture_painter.h"

namespace quarvel::ui::detail {
namespace {

class SuperListWidget : public QAbstractScrollArea {
  public:
    SuperListWidget(SuperListImpl* l, QWidget* parent) : QAbstractScrollArea(parent), l_(l) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setMouseTracking(true);
        viewport()->setAutoFillBackground(false);
        verticalScrollBar()->setSingleStep(20);
        setStyleSheet(scroll_bar_style(l->form->theme));
    }
    void update_scroll() {
        int visible = viewport()->height() - l_->header_height();
        int total = l_->content_height();
        verticalScrollBar()->setRange(0, std::max(0, total - visible));
        verticalScrollBar()->setPageStep(std::max(1, visible));
        viewport()->update();
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        update_scroll();
    }
    void scrollContentsBy(int, int) override {
        viewport()->update();
        // Another row lies under the mouse now: its hover events follow.
        if (l_->hover == SuperListImpl::Hit{}) return;
        const std::optional<QPoint> at = cursor_within(viewport());
        set_hover(at ? l_->hit_at(*at) : SuperListImpl::Hit{});
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing, true);
        const Palette& pal = l_->pal();
        p.fillRect(viewport()->rect(), qcolour_or(l_->back_colour, pal.panel));
        int header = l_->header_height();
        int offset = l_->scroll_offset();
        int width = viewport()->width();
        // Rows.
        p.save();
        p.setClipRect(QRect(0, header, width, viewport()->height() - header));
        // From the row at the top of the view down to the last one on show.
        const int first = std::max(0, l_->row_at(offset));
        int y = header - offset + l_->row_top(first);
        for (int r = first; r < static_cast<int>(l_->rows.size()); ++r) {
            if (y > viewport()->height()) break;
            ++l_->row_visits;
            const auto& row = l_->rows[r];
            QRect rr(0, y, width, row.height);
            y += row.height;
            if (!l_->plain_rows) {
                if (r == l_->selected) {
                    p.fillRect(rr, qcolour(pal.selected));
                } else if (r == l_->hover.row) {
                    p.fillRect(rr, qcolour(pal.hover));
                }
                p.setPen(qcolour(pal.rule));
                p.drawLine(rr.left() + 6, rr.bottom(), rr.right() - 6, rr.bottom());
            }
            int x = 0;
            for (int c = 0; c < static_cast<int>(l_->columns.size()); ++c) {
                const auto& col = l_->columns[c];
                if (col.width <= 0) continue;
                QRect cell(x, rr.top(), col.width, rr.height());
                x += col.width;
                paint_cell(p, r, c, cell);
            }
        }
        p.restore();
        // Header.
        if (header > 0) {
            p.fillRect(QRect(0, 0, width, header), qcolour(pal.header));
            p.setPen(qcolour(pal.border));
            p.drawLine(0, header - 1, width, header - 1);
            QFont f = font();
            f.setBold(true);
            p.setFont(f);
            p.setPen(qcolour(l_->title_colour));
            int x = 0;
            for (const auto& col : l_->columns) {
                if (col.width <= 0) continue;
                p.drawText(QRect(x + 5, 0, col.width - 8, header), Qt::AlignLeft | Qt::AlignVCenter,
                           p.fontMetrics().elidedText(col.title, Qt::ElideRight, col.width - 8));
                x += col.width;
            }
        }
        if (l_->rows.empty() && !l_->text().empty()) {
            p.setPen(qcolour(pal.text_grey));
            p.setFont(font());
            p.drawText(QRect(0, header, width, viewport()->height() - header), Qt::AlignCenter,
                       qstr(l_->text()));
        }
    }

    void paint_cell(QPainter& p, int r, int c, const QRect& cell) {
        const auto& col = l_->columns[c];
        const auto& elements = l_->elements_of(r, c);
        const Palette& pal = l_->pal();
        for (int e = 0; e < static_cast<int>(elements.size()); ++e) {
            const ListElement& el = elements[e];
            QRect er = l_->element_rect(col, el, cell);
            const auto* v = l_->value_at(r, c, e);
            switch (el.type) {
                case ListElement::Type::Text: {
                    if (!v || v->text.empty()) break;
                    p.setFont(el.font_size > 0 ? skin_font(el.font_size) : font());
                    Colour colour = v->colour != 0 ? v->colour : el.colour;
                    p.setPen(qcolour_or(colour, pal.text));
                    int flags = el.align == 1   ? Qt::AlignHCenter
                                : el.align == 2 ? Qt::AlignRight
                                                : Qt::AlignLeft;
                    flags |= el.top ? Qt::AlignTop : Qt::AlignVCenter;
                    QString text = qstr(v->text);
                    if (el.multi_line) {
                        // Words break at their edges; a word longer than the line (an
                        // address) breaks where it must rather than run out of its place.
                        QTextOption option{Qt::Alignment(flags)};
                        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                        p.drawText(QRectF(er), text, option);
                    } else {
                        p.drawText(er, flags,
                                   p.fontMetrics().elidedText(text, Qt::ElideRight, er.width()));
                    }
                    break;
                }
                case ListElement::Type::Shape: {
                    if (el.fill == 0) break;
                    p.setPen(Qt::NoPen);
                    p.setBrush(qcolour(el.fill));
                    p.drawRoundedRect(QRectF(er), el.radius, el.radius);
                    break;
                }
                case ListElement::Type::Button: {
                    bool hot = l_->hover == SuperListImpl::Hit{r, c, e};
                    if (hot) {
                        p.setPen(Qt::NoPen);
                        p.setBrush(qcolour(pal.accent_soft));
                        p.drawRoundedRect(QRectF(er).adjusted(-4, -4, 4, 4), 5, 5);
                    }
                    QColor g = hot ? qcolour(pal.accent) : qcolour_or(el.colour, 0xff8a94a3);
                    if (el.danger && hot) g = qcolour(pal.danger);
                    draw_picture(p, el.picture, QRectF(er), g);
                    break;
                }
                case ListElement::Type::Picture: {
                    if (!v || v->picture.empty()) {
                        if (!el.picture.empty())
                            draw_picture(p, el.picture, QRectF(er), qcolour(el.colour));
                        break;
                    }
                    p.save();
                    QPainterPath clip;
                    const double round = el.radius > 0 ? el.radius : 4;
                    clip.addRoundedRect(QRectF(er), round, round);
                    p.setClipPath(clip);
                    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                    p.drawImage(er, v->picture.image());
                    p.restore();
                    break;
                }
            }
        }
    }

    void set_hover(SuperListImpl::Hit h) {
        if (h == l_->hover) return;
        SuperListImpl::Hit old = l_->hover;
        l_->hover = h;
        viewport()->update();
        if (old.element >= 0) {
            l_->raise(UiEvent{.kind = EventKind::Element,
                              .code = kElementLeave,
                              .row = old.row,
                              .column = old.column,
                              .element = old.element});
        }
        if (h.element >= 0) {
            l_->raise(UiEvent{.kind = EventKind::Element,
                              .code = kElementEnter,
                              .row = h.row,
                              .column = h.column,
                              .element = h.element});
        }
    }

    void mouseMoveEvent(QMouseEvent* e) override { set_hover(l_->hit_at(e->position().toPoint())); }
    void leaveEvent(QEvent* e) override {
        set_hover({});
        QAbstractScrollArea::leaveEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        auto h = l_->hit_at(e->position().toPoint());
        if (e->button() == Qt::LeftButton) {
            l_->pressed = h;
            if (h.row >= 0 && h.element < 0 && h.row != l_->selected) {
                l_->selected = h.row;
                viewport()->update();
                l_->raise(UiEvent{.kind = EventKind::Changed, .argument = h.row, .row = h.row});
            }
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        auto h = l_->hit_at(e->position().toPoint());
        QPoint g = e->globalPosition().toPoint();
        if (e->button() == Qt::LeftButton) {
            bool on_button = h.element >= 0 && h == l_->pressed;
            l_->pressed = {};
            if (on_button) {
                l_->raise(UiEvent{.kind = EventKind::Element,
                                  .code = kElementClick,
                                  .row = h.row,
                                  .column = h.column,
                                  .element = h.element,
                                  .position = {g.x(), g.y()}});
            } else {
                l_->raise(UiEvent{.kind = EventKind::Click,
                                  .argument = h.row >= 0 ? kHitRow : kHitNothing,
                                  .row = h.row,
                                  .position = {g.x(), g.y()}});
            }
        } else if (e->button() == Qt::RightButton) {
            if (h.element >= 0) {
                l_->raise(UiEvent{.kind = EventKind::Element,
                                  .code = kElementRightClick,
                                  .row = h.row,
                                  .column = h.column,
                                  .element = h.element,
                                  .position = {g.x(), g.y()}});
            } else {
                int hit = h.row >= 0                                ? kHitRow
                          : e->position().y() < l_->header_height() ? kHitHeader
                                                                    : kHitNothing;
                l_->raise(UiEvent{.kind = EventKind::RightClick,
                                  .argument = hit,
                                  .row = h.row,
                                  .position = {g.x(), g.y()}});
            }
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        auto h = l_->hit_at(e->position().toPoint());
        if (h.element >= 0) return;
        QPoint g = e->globalPosition().toPoint();
        l_->raise(UiEvent{.kind = EventKind::DoubleClick,
                          .argument = h.row >= 0 ? kHitRow : kHitNothing,
                          .row = h.row,
                          .position = {g.x(), g.y()}});
    }

  private:
    SuperListImpl* l_;
};

SuperListWidget* list_widget(QWidget* w) {
    return static_cast<SuperListWidget*>(w);
}

}  // namespace

void SuperListImpl::create(QWidget* parent, const FormRow&) {
    widget = new SuperListWidget(this, parent);
}

void SuperListImpl::set_value(int v) {
    selected = v >= 0 && v < static_cast<int>(rows.size()) ? v : -1;
    if (widget) list_widget(widget)->viewport()->update();
}

int SuperListImpl::insert_column(std::string_view title, int width) {
    columns.push_back(Column{qstr(title), std::max(0, width), {}});
    changed_layout();
    return static_cast<int>(columns.size()) - 1;
}

const std::vector<ListElement>& SuperListImpl::elements_of(int row, int column) const {
    static const std::vector<ListElement> kDefault{ListElement{}};
    if (row >= 0 && row < static_cast<int>(rows.size()) &&
        column < static_cast<int>(rows[row].cells.size()) &&
        !rows[row].cells[column].layout.empty()) {
        return rows[row].cells[column].layout;
    }
    const auto& col = columns[column];
    return col.elements.empty() ? kDefault : col.elements;
}

int SuperListImpl::insert_row(int index, int height) {
    int count = static_cast<int>(rows.size());
    if (index < 0 || index > count) index = count;
    rows.insert(rows.begin() + index, Row{std::max(1, height), {}});
    total_height += rows[index].height;
    moved_rows_from(index + 1);
    if (selected >= index) ++selected;
    if (hover.row >= index) hover = {};
    changed_layout();
    return index;
}

bool SuperListImpl::delete_row(int index) {
    if (index == -1) {
        rows.clear();
        picture_total = 0;
        animation_cells.clear();
        total_height = 0;
        moved_rows_from(0);
        selected = -1;
        hover = {};
        pressed = {};
        changed_layout();
        return true;
    }
    if (index < 0 || index >= static_cast<int>(rows.size())) return false;
    total_height -= rows[index].height;
    forget_pictures(rows[index]);
    rows.erase(rows.begin() + index);
    moved_rows_from(index + 1);
    if (selected == index) {
        selected = -1;
    } else if (selected > index) {
        --selected;
    }
    pressed = {};
    changed_layout();
    return true;
}

SuperListImpl::ElementValue* SuperListImpl::value_at(int row, int column, int element,
                                                     bool create) {
    if (row < 0 || row >= static_cast<int>(rows.size()) || column < 0 || element < 0 ||
        column >= std::max<int>(64, static_cast<int>(columns.size())) || element >= 64) {
        return nullptr;
    }
    auto& cells = rows[row].cells;
    if (column >= static_cast<int>(cells.size())) {
        if (!create) return nullptr;
        cells.resize(column + 1);
    }
    auto& elements = cells[column].elements;
    if (element >= static_cast<int>(elements.size())) {
        if (!create) return nullptr;
        elements.resize(element + 1);
    }
    return &elements[element];
}

const SuperListImpl::ElementValue* SuperListImpl::value_at(int row, int column, int element) const {
    return const_cast<SuperListImpl*>(this)->value_at(row, column, element, false);
}

void SuperListImpl::count_picture(const PictureData& decoded, int sign) {
    if (decoded.empty()) return;
    const std::size_t bytes = detail::picture_bytes(decoded);
    if (const Animation* animation = decoded.animation.get()) {
        int& cells = animation_cells[animation];
        cells += sign;
        const bool first_or_last = sign > 0 ? cells == 1 : cells == 0;
        if (cells == 0) animation_cells.erase(animation);
        if (!first_or_last) return;
    }
    if (sign > 0) {
        picture_total += bytes;
    } else {
        picture_total -= std::min(picture_total, bytes);
    }
}

void SuperListImpl::set_cell_picture(ElementValue& value, PictureData decoded) {
    count_picture(value.picture, -1);
    value.picture = std::move(decoded);
    count_picture(value.picture, +1);
}

void SuperListImpl::forget_pictures(const Row& row) {
    for (const Cell& cell : row.cells) {
        for (const ElementValue& v : cell.elements) count_picture(v.picture, -1);
    }
}

void SuperListImpl::moved_rows_from(int row) {
    placed = std::min(placed, row);
    tops.resize(rows.size());
}

void SuperListImpl::place_rows(int row) const {
    for (; placed <= row; ++placed) {
        ++row_visits;
        tops[placed] = placed == 0 ? 0 : tops[placed - 1] + rows[placed - 1].height;
    }
}

int SuperListImpl::row_top(int row) const {
    if (row <= 0) return 0;
    if (row >= static_cast<int>(rows.size())) return total_height;
    place_rows(row);
    return tops[row];
}

int SuperListImpl::row_at(int y) const {
    const int count = static_cast<int>(rows.size());
    if (count == 0) return -1;
    place_rows(count - 1);
    const auto after = std::upper_bound(tops.begin(), tops.begin() + count, y);
    return static_cast<int>(after - tops.begin()) - 1;
}

int SuperListImpl::scroll_offset() const {
    return widget ? list_widget(widget)->verticalScrollBar()->value() : 0;
}

QRect SuperListImpl::element_rect(const Column&, const ListElement& e, const QRect& cell) const {
    if (e.rect.width <= 0 || e.rect.height <= 0) {
        if (e.type == ListElement::Type::Text) return cell.adjusted(5, 0, -3, 0);
        // Buttons and pictures without a place sit in the middle of the cell.
        int w = e.rect.width > 0 ? e.rect.width : 16;
        int h = e.rect.height > 0 ? e.rect.height : 16;
        return QRect(cell.center().x() - w / 2 + 1, cell.center().y() - h / 2 + 1, w, h);
    }
    QRect r(cell.left() + e.rect.left, cell.top() + e.rect.top, e.rect.width, e.rect.height);
    return r.intersected(cell);
}

SuperListImpl::Hit SuperListImpl::hit_at(QPoint pos) const {
    Hit h;
    if (pos.y() < header_height()) return h;
    const int y = pos.y() - header_height() + scroll_offset();
    if (y < 0 || y >= total_height) return h;
    const int r = row_at(y);
    ++row_visits;
    const int top = row_top(r);
    h.row = r;
    int x = 0;
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        const auto& col = columns[c];
        if (col.width <= 0) continue;
        QRect cell(x, top, col.width, rows[r].height);
        x += col.width;
        if (pos.x() < cell.left() || pos.x() >= cell.right() + 1) continue;
        const auto& elements = elements_of(r, c);
        for (int e = 0; e < static_cast<int>(elements.size()); ++e) {
            const auto& el = elements[e];
            if (el.type != ListElement::Type::Button && !el.reacts) continue;
            QRect er = element_rect(col, el, cell).adjusted(-4, -4, 4, 4);
            if (er.contains(pos.x(), y)) {
                h.column = c;
                h.element = e;
            }
        }
    }
    return h;
}

void SuperListImpl::ensure_visible(int row) {
    if (!widget || row < 0 || row >= static_cast<int>(rows.size())) return;
    auto* w = list_widget(widget);
    int top = row_top(row);
    int bottom = top + rows[row].height;
    int visible = w->viewport()->height() - header_height();
    QScrollBar* bar = w->verticalScrollBar();
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (bottom > bar->value() + visible) {
        bar->setValue(bottom - visible);
    }
}

QWidget* SuperListImpl::viewport() const {
    return widget ? list_widget(widget)->viewport() : nullptr;
}

void SuperListImpl::changed_layout() {
    if (widget) list_widget(widget)->update_scroll();
}

void SuperListImpl::changed_cells() {
    if (widget) list_widget(widget)->viewport()->update();
}

}  // namespace quarvel::ui::detail
