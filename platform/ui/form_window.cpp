/*
 * Builds a window from its FormSpec and turns the toolkit's mouse, focus and key events into the
 * controls' own events. FormWindowImpl owns the top widget, every ControlImpl in build order (also
 * found by name) and the handler lists keyed by control name and event kind; FormWindow and its
 * typed accessors forward to it and report unknown or wrong-kind names through
 * report_unknown_control. ControlEventFilter, installed on the top widget and on each control
 * widget and its inner children, makes a left press and release on one widget a Click, and holds
 * each key release briefly so an auto-repeat pair can be dropped. Closing runs the destroy handler
 * once, stops clocks, hides the window and ends its modal loop.
 */
#include "platform/ui/form_window.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>

#include "platform/ui/internal/app_state.h"
#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/internal/super_list.h"

namespace quarvel::ui {
namespace detail {
namespace {

// Widget property holding its ControlImpl's address; watch sets it and control_of reads it back.
const char* const kControlProperty = "quarvel_control";

// Corner radius in pixels, shared by the painted border and the rounded window shape.
constexpr int kCorner = 10;

// The window's own surface: a light rounded sheet with a hairline border.
class FormWidget : public QWidget {
  public:
    // The hint is set again from spec.frameless after construction, so resizeEvent reads the flag
    // rather than assuming it.
    explicit FormWidget(FormWindowImpl* form) : form_(form) {
        setWindowFlag(Qt::FramelessWindowHint, true);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const Palette& pal = detail::palette(form_->theme);
        // A background of 0 takes the theme's window colour.
        p.fillRect(rect(), qcolour_or(form_->background, pal.window));
        // The half-pixel inset keeps the 1-pixel border line inside the widget.
        QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(qcolour(pal.border), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, kCorner, kCorner);
    }
    void resizeEvent(QResizeEvent*) override {
        if (windowFlags() & Qt::FramelessWindowHint) round_window_corners(this, kCorner);
    }
    void closeEvent(QCloseEvent* e) override {
        // Closed by the desktop (keyboard shortcut, task bar): same as the
        // program closing it, so settings are written on the way out.
        if (!form_->closed) form_->close();
        e->accept();
    }

  private:
    FormWindowImpl* form_;
};

// True when the widget or any ancestor below its window is a scroll bar.
bool on_scroll_bar(QWidget* w) {
    for (; w && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<QScrollBar*>(w)) return true;
    }
    return false;
}

// Gives nullptr for widgets never watched, such as the top widget itself.
ControlImpl* control_of(QObject* o) {
    QVariant v = o->property(kControlProperty);
    if (!v.isValid()) return nullptr;
    return reinterpret_cast<ControlImpl*>(v.value<quintptr>());
}

}  // namespace

// Always lets the widget handle the event too, except the release that ends a window drag.
bool ControlEventFilter::eventFilter(QObject* watched, QEvent* event) {
    ControlImpl* c = control_of(watched);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                // A press an inner widget left unhandled travels up to its
                // control's own widget: that is still the one press.
                auto* w = qobject_cast<QWidget*>(watched);
                auto* before = qobject_cast<QWidget*>(pressed_.data());
                // Example: a press a list's inner viewport leaves unhandled reaches the list
                // widget next; both map to the same control and the viewport is held in pressed_,
                // so LeftDown is raised once.
                if (form_->left_held && before && w && before != w && w->isAncestorOf(before) &&
                    control_of(before) == c) {
                    break;
                }
                form_->left_held = true;
                // Each press starts without the drag mark, so a mark left by an earlier press
                // cannot swallow this press's release.
                if (form_->top) form_->top->setProperty(kPressDraggedProperty, QVariant());
                form_->press_on_scroll_bar = on_scroll_bar(w);
                form_->press_global = me->globalPosition().toPoint();
                pressed_ = watched;
                if (c) {
                    // Positions of these events are screen coordinates, not relative to the
                    // control.
                    UiEvent ev{.kind = EventKind::LeftDown};
                    ev.position = {form_->press_global.x(), form_->press_global.y()};
                    c->raise(ev);
                }
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() == Qt::LeftButton) {
                form_->left_held = false;
                // True only when the release reaches the widget that took the press.
                bool same = pressed_ == watched;
                pressed_ = nullptr;
                // A press that dragged the window ends here: whatever it began on (a cover, a
                // row, a title) is not activated, neither as our click nor by the widget.
                if (form_->top && form_->top->property(kPressDraggedProperty).toBool()) {
                    form_->top->setProperty(kPressDraggedProperty, QVariant());
                    return true;
                }
                auto* w = qobject_cast<QWidget*>(watched);
                // A Click needs the release inside the pressed widget, so sliding off before
                // letting go cancels it; disabled controls raise none.
                if (c && same && w && w->rect().contains(me->position().toPoint()) &&
                    c->generic_clicks() && c->enabled_flag) {
                    UiEvent ev{.kind = EventKind::Click};
                    QPoint g = me->globalPosition().toPoint();
                    ev.position = {g.x(), g.y()};
                    c->raise(ev);
                }
            } else if (me->button() == Qt::RightButton && c && c->generic_clicks()) {
                UiEvent ev{.kind = EventKind::RightClick};
                QPoint g = me->globalPosition().toPoint();
                ev.position = {g.x(), g.y()};
                c->raise(ev);
            }
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (c && c->generic_clicks() &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                c->raise(UiEvent{.kind = EventKind::DoubleClick});
            }
            break;
        case QEvent::Enter:
            // Only the control's own widget counts, so moving between its inner children raises no
            // extra enter or leave.
            if (c && watched == c->widget) {
                tip_window_entered(form_->top.get());
                c->raise(UiEvent{.kind = EventKind::MouseEnter, .argument = 1});
            }
            break;
        case QEvent::Leave:
            if (c && watched == c->widget)
                c->raise(UiEvent{.kind = EventKind::MouseLeave, .argument = 0});
            break;
        case QEvent::FocusIn:
            if (c) c->raise(UiEvent{.kind = EventKind::FocusIn});
            break;
        case QEvent::FocusOut:
            // A key let go in the control counts before the focus leaves it.
            flush_key_up();
            if (c) c->raise(UiEvent{.kind = EventKind::FocusOut});
            break;
        case QEvent::KeyPress:
            // A key event an inner widget passed up to its parent is raised once, for the first
            // widget that saw it.
            if (c && !key_event_passed_up(watched, event)) {
                auto* ke = static_cast<QKeyEvent*>(event);
                // A press matching the held release is an auto-repeat and both are dropped; any
                // other press delivers the held release first, keeping release before the next
                // press.
                if (!press_repeats_release(ke->key(), ke->isAutoRepeat(), ke->timestamp()))
                    flush_key_up();
                UiEvent ev{.kind = EventKind::KeyDown, .argument = ke->key()};
                ev.text = utf8(ke->text());
                c->raise(ev);
            }
            break;
        case QEvent::KeyRelease:
            if (c && !key_event_passed_up(watched, event)) {
                auto* ke = static_cast<QKeyEvent*>(event);
                // A held key repeats its release too; only the real one counts. The toolkit
                // marks a repeat only when it already holds the press that comes with it, so
                // an unmarked release also waits a moment for that press.
                if (!ke->isAutoRepeat()) {
                    flush_key_up();
                    UiEvent ev{.kind = EventKind::KeyUp, .argument = ke->key()};
                    ev.text = utf8(ke->text());
                    // The release is raised only after kKeyRepeatSettleMs unless a repeating press
                    // cancels it first.
                    hold_key_up(c->name, std::move(ev), ke->key(), ke->timestamp());
                }
            }
            break;
        default:
            break;
    }
    return false;
}

// Returns true when this is the same key event seen a moment ago by a descendant of this widget.
bool ControlEventFilter::key_event_passed_up(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    auto* ke = static_cast<QKeyEvent*>(event);
    // Qt makes one key event after another in the same place, so the address alone does not
    // tell the event passed up from the next key, which may come to a parent of the last field
    // once the focus moved there.
    const SeenKey key{
        .event = event, .type = event->type(), .key = ke->key(), .timestamp = ke->timestamp()};
    // Event address, type, key and timestamp must all match, and the new widget must be an
    // ancestor of the last one.
    const bool passed_up =
        key == key_seen_ && key_widget_ && w && w != key_widget_ && w->isAncestorOf(key_widget_);
    // Only a fresh event becomes the one later deliveries are compared against.
    if (!passed_up) {
        key_seen_ = key;
        key_widget_ = w;
    }
    return passed_up;
}

void ControlEventFilter::hold_key_up(std::string control, UiEvent event, int key,
                                     unsigned long long timestamp) {
    key_up_ = PendingKeyUp{.control = std::move(control),
                           .event = std::move(event),
                           .key = key,
                           .timestamp = timestamp};
    // The timer is tied to the filter's life token, and flush_key_up cancels it when the release
    // is raised earlier.
    key_up_->wait = runtime::after(kKeyRepeatSettleMs, life_.token(), [this] { flush_key_up(); });
}

void ControlEventFilter::flush_key_up() {
    if (!key_up_) return;
    // Taken out and cleared before raising, so a handler that causes more key events finds nothing
    // pending.
    PendingKeyUp pending = std::move(*key_up_);
    key_up_.reset();
    runtime::cancel(pending.wait);
    // The control may have gone meanwhile.
    if (ControlImpl* c = form_->find(pending.control)) c->raise(std::move(pending.event));
}

// Returns true, and drops the held release, when this press belongs to the same key repeat.
bool ControlEventFilter::press_repeats_release(int key, bool auto_repeat,
                                               unsigned long long timestamp) {
    if (!key_up_ || key_up_->key != key) return false;
    // The repeat's press carries the release's own time.
    if (!auto_repeat && timestamp != key_up_->timestamp) return false;
    runtime::cancel(key_up_->wait);
    key_up_.reset();
    return true;
}

// The skin is installed before any widget is made, and rows are built in order so each parent
// exists before its children.
FormWindowImpl::FormWindowImpl(FormWindow* o, const FormSpec& spec)
    : owner(o), title(spec.title), background(spec.background), theme(spec.theme) {
    install_skin();
    filter = std::make_unique<ControlEventFilter>(this);
    top = std::make_unique<FormWidget>(this);
    top->setWindowTitle(qstr(spec.title));
    top->setWindowFlag(Qt::FramelessWindowHint, spec.frameless);
    top->setGeometry(spec.left, spec.top, spec.width, spec.height);
    // The size is fixed; FormWindow::resize changes it the same way.
    top->setFixedSize(spec.width, spec.height);
    top->setFont(skin_font());
    if (!spec.icon.empty()) {
        QIcon icon;
        // The task bar icon gets the picture at 16, 32 and 48 pixels.
        for (int size : {16, 32, 48}) icon.addPixmap(picture_pixmap(spec.icon, size));
        top->setWindowIcon(icon);
    }
    // The bare form is watched too, so presses outside controls still set the press state, with no
    // control event raised.
    top->installEventFilter(filter.get());
    for (const FormRow& row : spec.rows) add_row(row);
    // What the window's code names, checked once every row is built: a name the form lacks
    // stops the program here, at start, not in the handler that first asks for it.
    for (std::string_view name : spec.used_names) {
        if (!find(name)) {
            report_unknown_control("control \"" + std::string(name) + "\" used by window \"" +
                                   title + "\" is not in its form");
        }
    }
    // counted marks that window_loaded ran, so close or the destructor calls window_unloaded
    // exactly once.
    window_loaded();
    counted = true;
}

// Faults are reported but add still runs: it refuses an empty or repeated name, and an unknown
// parent falls back to the top widget.
void FormWindowImpl::add_row(const FormRow& row) {
    const std::string name(row.name);
    if (name.empty()) {
        report_unknown_control("a row of the form of window \"" + title + "\" has no name");
    } else if (find(name)) {
        report_unknown_control("control \"" + name + "\" comes twice in the form of window \"" +
                               title + "\"");
    } else if (!row.parent.empty() && !find(row.parent)) {
        report_unknown_control("control \"" + name + "\" in window \"" + title +
                               "\" names the parent \"" + std::string(row.parent) +
                               "\", which no earlier row of its form has");
    }
    add(row);
}

ControlImpl* FormWindowImpl::add(const FormRow& row) {
    // Returns nullptr for an empty or already used name, leaving the existing control alone.
    if (row.name.empty() || by_name.count(row.name)) return nullptr;  // names are unique
    auto c = make_control(this, row);
    if (!c) return nullptr;
    QWidget* parent = top.get();
    if (!row.parent.empty()) {
        if (ControlImpl* p = find(row.parent)) {
            // A Tabs or GroupBox parent gives the inner widget for the row's page; when it gives
            // none the control goes on the top widget.
            if (QWidget* inner = p->child_parent(row.page)) parent = inner;
        }
    }
    c->create(parent, row);
    if (c->widget) {
        // Place, font, enabled and visible state come from the row after the control has made its
        // widget.
        c->widget->setGeometry(row.left, row.top, row.width, row.height);
        c->widget->setFont(skin_font(row.font_size, row.bold));
        c->widget->setEnabled(row.enabled);
        c->widget->setVisible(row.visible);
        watch(c->widget, c.get());
    }
    ControlImpl* raw = c.get();
    // by_name holds raw pointers into controls, which keeps ownership.
    by_name.emplace(std::string(row.name), raw);
    controls.push_back(std::move(c));
    return raw;
}

// Returns false for an unknown name; otherwise removes the control's children recursively, then
// its bindings, widget and object.
bool FormWindowImpl::remove(std::string_view name) {
    ControlImpl* c = find(name);
    if (!c) return false;
    // The controls inside it go first.
    std::vector<std::string> children;
    for (auto& other : controls)
        if (other->parent_name == name) children.push_back(other->name);
    for (const std::string& child : children) remove(child);
    std::string key = c->name;
    for (auto it = bindings.begin(); it != bindings.end();) {
        // Bindings are keyed by (control name, event kind); every kind for this control goes.
        it = it->first.first == key ? bindings.erase(it) : std::next(it);
    }
    // The widget points at its control object: it goes first.
    if (c->widget) delete c->widget.data();
    // The name is known to be there, found by find at the start.
    by_name.erase(by_name.find(key));
    controls.erase(std::find_if(controls.begin(), controls.end(),
                                [c](const auto& owned) { return owned.get() == c; }));
    return true;
}

// Like find, but a missing name is reported before nullptr is returned.
ControlImpl* FormWindowImpl::lookup(std::string_view name) const {
    ControlImpl* c = find(name);
    if (!c) {
        report_unknown_control("unknown control name \"" + std::string(name) + "\" in window \"" +
                               title + "\"");
    }
    return c;
}

// Handlers are dropped before widgets die, since dying widgets still get focus and leave events.
FormWindowImpl::~FormWindowImpl() {
    if (counted) {
        counted = false;
        window_unloaded();
    }
    // No handler runs while the window is taken apart (its owner may already be
    // gone, and Qt still sends focus and leave events to dying widgets).
    bindings.clear();
    destroy_handler = nullptr;
    tip_window_going(top.get());
    // Widgets first (they point at their control objects), then the controls.
    top.reset();
    controls.clear();
}

// Inner children get the same control property, so presses on a control's parts map to that
// control.
void FormWindowImpl::watch(QWidget* w, ControlImpl* control) {
    w->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(control)));
    w->installEventFilter(filter.get());
    for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Children that are controls of their own are watched for themselves.
        if (child->property(kControlProperty).isValid()) continue;
        watch(child, control);
    }
}

ControlImpl* FormWindowImpl::find(std::string_view name) const {
    auto it = by_name.find(name);
    return it == by_name.end() ? nullptr : it->second;
}

// Events go only to handlers bound to the exact control name and kind; unmatched events are
// dropped.
void FormWindowImpl::raise(const UiEvent& ev) {
    auto it = bindings.find({ev.control, ev.kind});
    if (it == bindings.end()) return;
    // A handler may bind more handlers or close the window: run a copy.
    std::vector<UiHandler> handlers = it->second;
    // Handlers run in the order they were bound; empty ones are skipped.
    for (auto& h : handlers) {
        if (h) h(ev);
    }
}

namespace {

// The form windows whose modal loop runs now, the innermost last.
std::vector<FormWindowImpl*>& modal_forms() {
    // A closed form stays listed until its own loop returns in show_modal.
    static std::vector<FormWindowImpl*> forms;
    return forms;
}

}  // namespace

// Closes the innermost open modal form, then looks again, until none is open; returns how many it
// closed.
int close_modal_forms() {
    int closed_now = 0;
    // Closing one may end or start others: take them one at a time from a fresh look.
    for (;;) {
        auto& forms = modal_forms();
        // Forms already closed are skipped, so each pass closes a new one and the loop ends once
        // none is left open.
        auto it = std::find_if(forms.rbegin(), forms.rend(),
                               [](const FormWindowImpl* f) { return !f->closed; });
        if (it == forms.rend()) return closed_now;
        (*it)->close();
        ++closed_now;
    }
}

// Runs once; later calls return at once.
void FormWindowImpl::close() {
    if (closed) return;
    closed = true;
    if (destroy_handler) {
        // The handler is moved out before it runs, so a close from inside it cannot run it again.
        auto handler = std::move(destroy_handler);
        destroy_handler = nullptr;
        handler();
    }
    for (auto& c : controls) {
        // A period of 0 stops a clock, so no Tick arrives after the window closed.
        if (c->kind == ControlKind::Clock) c->set_value(0);
    }
    // A tip shown for one of its controls goes with it, not seconds later.
    tip_window_going(top.get());
    if (top) top->hide();
    // Ends show_modal's loop, which then returns to its caller.
    if (modal_loop) modal_loop->quit();
    if (counted) {
        counted = false;
        window_unloaded();
    }
}

}  // namespace detail

FormWindow::FormWindow(const FormSpec& spec)
    : impl_(std::make_unique<detail::FormWindowImpl>(this, spec)) {}

FormWindow::~FormWindow() = default;

void FormWindow::bind(std::span<const Binding> bindings) {
    for (const Binding& b : bindings) bind(b.control, b.event, b.handler);
}

void FormWindow::bind(std::string_view control, EventKind event, UiHandler handler) {
    // A named control must exist (an unknown one is reported); an empty name binds without a
    // check, matching events raised with no control name.
    if (!control.empty()) impl_->lookup(control);
    // Binding the same control and kind again adds a handler; all of them run.
    impl_->bindings[{std::string(control), event}].push_back(std::move(handler));
}

int FormWindow::binding_count(std::string_view control, EventKind event) const {
    auto it = impl_->bindings.find({std::string(control), event});
    return it == impl_->bindings.end() ? 0 : static_cast<int>(it->second.size());
}

bool FormWindow::has(std::string_view name) const {
    return impl_->find(name) != nullptr;
}

// An unknown name is reported; the handle then has no control.
Control FormWindow::control(std::string_view name) const {
    return Control(impl_->lookup(name));
}

std::vector<std::string> FormWindow::control_names() const {
    std::vector<std::string> names;
    for (auto& c : impl_->controls) names.push_back(c->name);
    return names;
}

namespace {
// Looks up the name and reports a control of another kind, returning nullptr for it.
detail::ControlImpl* of_kind(detail::FormWindowImpl* f, std::string_view name, ControlKind k) {
    detail::ControlImpl* c = f->lookup(name);
    if (c && c->kind != k) {
        detail::report_unknown_control("control \"" + std::string(name) + "\" in window \"" +
                                       f->title + "\" is not of the kind asked for");
        return nullptr;
    }
    return c;
}
}  // namespace

// Gives a handle without a control when the template is unknown or the new name is empty or taken.
Control FormWindow::clone_control(std::string_view template_name, std::string_view new_name) {
    detail::ControlImpl* t = impl_->lookup(template_name);
    if (!t || new_name.empty() || impl_->find(new_name)) return Control();
    // Strings the row points at must live until the copy is made.
    const std::string parent = t->parent_name;
    const std::string text = t->text();
    const std::string picture = t->picture;
    FormRow row;
    row.kind = t->kind;
    row.name = new_name;
    row.parent = parent;
    row.page = t->page;
    // Geometry relative to the parent, read through the public handle.
    Rect g = Control(t).geometry();
    row.left = g.left;
    row.top = g.top;
    row.width = g.width;
    row.height = g.height;
    row.text = text;
    row.visible = t->visible_flag;
    row.enabled = t->enabled_flag;
    // Masking, multi-line, read-only and range take the row's defaults, as they are not copied
    // here.
    row.value = t->value();
    row.text_colour = t->text_colour;
    row.back_colour = t->back_colour;
    row.font_size = t->font_size;
    row.bold = t->bold;
    row.picture = picture;
    row.align = t->align;
    // The copy goes after every other control, in the template's parent and page.
    return Control(impl_->add(row));
}

bool FormWindow::remove_control(std::string_view name) {
    return impl_->remove(name);
}

SuperButton FormWindow::button(std::string_view n) const {
    return SuperButton(of_kind(impl_.get(), n, ControlKind::SuperButton));
}
WindowButton FormWindow::window_button(std::string_view n) const {
    return WindowButton(of_kind(impl_.get(), n, ControlKind::WindowButton));
}
Label FormWindow::label(std::string_view n) const {
    return Label(of_kind(impl_.get(), n, ControlKind::Label));
}
Edit FormWindow::edit(std::string_view n) const {
    return Edit(of_kind(impl_.get(), n, ControlKind::Edit));
}
Tabs FormWindow::tabs(std::string_view n) const {
    return Tabs(of_kind(impl_.get(), n, ControlKind::Tabs));
}
SuperList FormWindow::list(std::string_view n) const {
    return SuperList(of_kind(impl_.get(), n, ControlKind::SuperList));
}
SlideSwitch FormWindow::slide_switch(std::string_view n) const {
    return SlideSwitch(of_kind(impl_.get(), n, ControlKind::SlideSwitch));
}
Slider FormWindow::slider(std::string_view n) const {
    return Slider(of_kind(impl_.get(), n, ControlKind::Slider));
}
Picture FormWindow::picture(std::string_view n) const {
    return Picture(of_kind(impl_.get(), n, ControlKind::Picture));
}
GroupBox FormWindow::group(std::string_view n) const {
    return GroupBox(of_kind(impl_.get(), n, ControlKind::GroupBox));
}
Combo FormWindow::combo(std::string_view n) const {
    return Combo(of_kind(impl_.get(), n, ControlKind::Combo));
}
Radio FormWindow::radio(std::string_view n) const {
    return Radio(of_kind(impl_.get(), n, ControlKind::Radio));
}
ClockControl FormWindow::clock(std::string_view n) const {
    return ClockControl(of_kind(impl_.get(), n, ControlKind::Clock));
}
ProgressBar FormWindow::progress_bar(std::string_view n) const {
    return ProgressBar(of_kind(impl_.get(), n, ControlKind::ProgressBar));
}
ListBox FormWindow::list_box(std::string_view n) const {
    return ListBox(of_kind(impl_.get(), n, ControlKind::ListBox));
}
IconList FormWindow::icon_list(std::string_view n) const {
    return IconList(of_kind(impl_.get(), n, ControlKind::IconList));
}

void FormWindow::raise(const UiEvent& event) {
    // An event naming a control checks that name first; an unknown one is reported.
    if (!event.control.empty()) impl_->lookup(event.control);
    impl_->raise(event);
}

void FormWindow::show() {
    // A closed window is never shown again.
    if (impl_->closed) return;
    QWidget* top = impl_->top.get();
    if (impl_->owner_top) {
        // Owned: the desktop keeps it above its owner and centres it there.
        top->winId();
        QWidget* owner = impl_->owner_top;
        owner->winId();
        if (top->windowHandle() && owner->windowHandle())
            top->windowHandle()->setTransientParent(owner->windowHandle());
    }
    top->show();
    top->raise();
}

void FormWindow::set_owner(FormWindow* owner) {
    impl_->owner_top = owner && owner->impl_ ? owner->impl_->top.get() : nullptr;
}

void FormWindow::show_modal() {
    // Does nothing on a closed window or when its modal loop already runs.
    if (impl_->closed || impl_->modal_loop) return;
    impl_->top->setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    impl_->modal_loop = &loop;
    detail::modal_forms().push_back(impl_.get());
    // Blocks here, running events, until close quits the loop.
    loop.exec();
    auto& forms = detail::modal_forms();
    forms.erase(std::remove(forms.begin(), forms.end(), impl_.get()), forms.end());
    impl_->modal_loop = nullptr;
    // The window is modal only while its loop runs.
    impl_->top->setWindowModality(Qt::NonModal);
}
void FormWindow::hide() {
    detail::tip_window_going(impl_->top.get());
    impl_->top->hide();
}
void FormWindow::minimise() {
    if (impl_->closed) return;
    detail::tip_window_going(impl_->top.get());
    impl_->top->showMinimized();
}
void FormWindow::restore() {
    if (impl_->closed) return;
    impl_->top->showNormal();
    impl_->top->raise();
    impl_->top->activateWindow();
}
bool FormWindow::visible() const {
    return impl_->top->isVisible();
}
bool FormWindow::minimised() const {
    return impl_->top->isMinimized();
}
Point FormWindow::position() const {
    QPoint p = impl_->top->pos();
    return {p.x(), p.y()};
}
void FormWindow::move(int left, int top) {
    impl_->top->move(left, top);
}
void FormWindow::resize(int width, int height) {
    // Fixed size, as set at construction.
    impl_->top->setFixedSize(width, height);
}
Rect FormWindow::geometry() const {
    QRect g = impl_->top->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}
std::string FormWindow::title() const {
    return impl_->title;
}

Theme FormWindow::theme() const {
    return impl_->theme;
}

void FormWindow::set_destroy_handler(std::function<void()> handler) {
    // Runs once, at the first close; replacing it before then replaces what close runs.
    impl_->destroy_handler = std::move(handler);
}
void FormWindow::close() {
    // Closing hides the window; the widgets live until the FormWindow is destroyed.
    impl_->close();
}
bool FormWindow::closed() const {
    return impl_->closed;
}

}  // namespace quarvel::ui
