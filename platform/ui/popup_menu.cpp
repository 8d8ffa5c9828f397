#include "platform/ui/popup_menu.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/picture_painter.h"

namespace quarvel::ui {
namespace detail {
namespace {

// Ids are unique in the whole program, so one command routine tells apart the
// items of all menus that share it.
int next_item_id() {
    static int next = 1;
    return next++;
}

constexpr int kMargin = 0;

}  // namespace

struct MenuItem {
    int id;
    std::string text;
    int width;
    int height;
    Colour colour;
    Colour grey;
    std::string picture;
};

class PopupMenuImpl;

class MenuWidget : public QWidget {
  public:
    MenuWidget(PopupMenuImpl* menu, QWidget* parent);
    int item_at(QPoint p) const;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override {
        pressed_inside_ = rect().contains(e->position().toPoint());
        QWidget::mousePressEvent(e);
    }
    void showEvent(QShowEvent* e) override {
        pressed_inside_ = false;
        QWidget::showEvent(e);
    }
    void resizeEvent(QResizeEvent*) override { round_window_corners(this, 8); }
    void leaveEvent(QEvent*) override {
        hot_ = -1;
        update();
    }

  private:
    PopupMenuImpl* menu_;
    int hot_ = -1;
    // A menu opened by a press (the tray's right button) sees that press's release first,
    // often just outside its edge: that release chooses nothing and keeps the menu open.
    bool pressed_inside_ = false;
};

class PopupMenuImpl {
  public:
    int opacity = 255;
    Theme theme = Theme::Light;
    std::vector<MenuItem> items;
    UiHandler routine;
    QPointer<MenuWidget> widget;

    void choose(int id) {
        if (widget) widget->hide();
        if (id < 0) return;
        bool known = false;
        for (auto& i : items) known = known || i.id == id;
        if (!known) return;
        UiEvent ev{.kind = EventKind::MenuCommand, .code = kMenuCommandCode, .item = id};
        auto r = routine;
        if (r) r(ev);
    }
    QSize size() const {
        int w = 0, h = 0;
        for (auto& i : items) {
            w = std::max(w, i.width);
            h += i.height;
        }
        return {w + 2 * kMargin, h + 2 * kMargin + 8};
    }
};

MenuWidget::MenuWidget(PopupMenuImpl* menu, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      menu_(menu) {
    setMouseTracking(true);
    setFont(skin_font());
}

int MenuWidget::item_at(QPoint p) const {
    int y = kMargin + 4;
    for (auto& i : menu_->items) {
        if (p.y() >= y && p.y() < y + i.height && p.x() >= kMargin && p.x() < width() - kMargin)
            return i.id;
        y += i.height;
    }
    return -1;
}

void MenuWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const Palette& pal = detail::palette(menu_->theme);
    bool dark = menu_->theme == Theme::Dark;
    p.fillRect(rect(), dark ? qcolour(pal.panel) : QColor(Qt::white));
    QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(dark ? qcolour(pal.border) : QColor(0xc8, 0xd0, 0xdb), 1));
    p.drawRoundedRect(card, 8, 8);
    bool pictures = std::any_of(menu_->items.begin(), menu_->items.end(),
                                [](const MenuItem& i) { return !i.picture.empty(); });
    int y = kMargin + 4;
    for (auto& i : menu_->items) {
        QRectF r(card.left() + 4, y, card.width() - 8, i.height);
        bool hot = i.id == hot_;
        if (hot) {
            p.setPen(Qt::NoPen);
            p.setBrush(qcolour(pal.selected));
            p.drawRoundedRect(r, 5, 5);
        }
        QColor colour = qcolour(hot ? (dark ? pal.text : pal.accent_dark) : i.colour);
        double left = 14;
        if (pictures) {
            QRectF icon(r.left() + 10, r.center().y() - 8, 16, 16);
            draw_picture(p, i.picture, icon, colour);
            left = 34;
        }
        p.setPen(colour);
        p.drawText(r.adjusted(left, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, qstr(i.text));
        y += i.height;
    }
}

void MenuWidget::mouseMoveEvent(QMouseEvent* e) {
    int h = item_at(e->position().toPoint());
    if (h != hot_) {
        hot_ = h;
        update();
    }
}

void MenuWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton) return;
    if (!rect().contains(e->position().toPoint())) {
        if (pressed_inside_) hide();
        return;
    }
    int id = item_at(e->position().toPoint());
    if (id >= 0) menu_->choose(id);
}

}  // namespace detail

PopupMenu::PopupMenu(int opacity, Theme theme) : impl_(std::make_unique<detail::PopupMenuImpl>()) {
    impl_->opacity = std::clamp(opacity, 0, 255);
    impl_->theme = theme;
}

PopupMenu::~PopupMenu() {
    if (impl_->widget) delete impl_->widget.data();
}

int PopupMenu::insert_item(std::string_view text, int width, int height, Colour text_colour,
                           Colour grey_colour) {
    int id = detail::next_item_id();
    impl_->items.push_back(detail::MenuItem{id,
                                            std::string(text),
                                            std::max(40, width),
                                            std::max(16, height),
                                            text_colour,
                                            grey_colour,
                                            {}});
    return id;
}

int PopupMenu::item_count() const {
    return static_cast<int>(impl_->items.size());
}

int PopupMenu::item_id(int index) const {
    if (index < 0 || index >= item_count()) return -1;
    return impl_->items[index].id;
}

std::string PopupMenu::item_text(int id) const {
    for (auto& i : impl_->items)
        if (i.id == id) return i.text;
    return {};
}

void PopupMenu::set_item_picture(int id, std::string_view picture) {
    for (auto& i : impl_->items) {
        if (i.id == id) i.picture = std::string(picture);
    }
    if (impl_->widget) impl_->widget->update();
}

std::string PopupMenu::item_picture(int id) const {
    for (auto& i : impl_->items)
        if (i.id == id) return i.picture;
    return {};
}

void PopupMenu::set_command_routine(UiHandler routine) {
    impl_->routine = std::move(routine);
}

void PopupMenu::popup(Point screen, FormWindow* owner) {
    if (impl_->items.empty()) return;
    if (auto& hook = detail::hooks().menu) {
        test_hooks::MenuCall call;
        for (auto& i : impl_->items) {
            call.items.push_back(i.text);
            call.ids.push_back(i.id);
        }
        call.position = screen;
        impl_->choose(hook(call));
        return;
    }
    QWidget* parent = owner && owner->impl() ? owner->impl()->top.get() : nullptr;
    if (!impl_->widget || impl_->widget->parentWidget() != parent) {
        if (impl_->widget) delete impl_->widget.data();
        impl_->widget = new detail::MenuWidget(impl_.get(), parent);
    }
    QSize size = impl_->size();
    QPoint at(screen.x - detail::kMargin, screen.y - detail::kMargin);
    // Keep the menu on the screen the mouse is on (tray menus open at the edge).
    if (QScreen* s = QGuiApplication::screenAt(QPoint(screen.x, screen.y))) {
        QRect area = s->availableGeometry();
        if (at.x() + size.width() > area.right())
            at.setX(screen.x - size.width() + detail::kMargin);
        if (at.y() + size.height() > area.bottom())
            at.setY(screen.y - size.height() + detail::kMargin);
    }
    impl_->widget->setWindowOpacity(impl_->opacity / 255.0);
    impl_->widget->setGeometry(QRect(at, size));
    impl_->widget->show();
}

bool PopupMenu::showing() const {
    return impl_->widget && impl_->widget->isVisible();
}

}  // namespace quarvel::ui
