#pragma once
// Inside of FormWindow: the top-level widget, the controls by name, the
// binding table, and the mouse state window dragging relies on.

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/continuation.h"
#include "platform/ui/form_table.h"
#include "platform/ui/ui_types.h"

namespace quarvel::ui {
class FormWindow;
}

namespace quarvel::ui::detail {

class ControlImpl;
class FormWindowImpl;

// Set on a form's top widget once the press that began a window drag has moved the mouse
// further than a click's wobble; cleared by the next press. The control the press began on
// then takes the release as the end of the drag, not as a click.
inline constexpr const char* kPressDraggedProperty = "quarvel_press_dragged";

// Turns plain widget events of every control into form events.
class ControlEventFilter : public QObject {
  public:
    explicit ControlEventFilter(FormWindowImpl* form) : form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A release that may still turn out to be a held key's repeat.
    struct PendingKeyUp {
        std::string control;
        UiEvent event;
        int key = 0;
        unsigned long long timestamp = 0;
        int wait = 0;  // the continuation that raises it
    };
    void hold_key_up(std::string control, UiEvent event, int key, unsigned long long timestamp);
    // Raises the waiting release now (a key let go); nothing when none waits.
    void flush_key_up();
    // True (and the waiting release dropped) when this press repeats the waiting release.
    bool press_repeats_release(int key, bool auto_repeat, unsigned long long timestamp);

    // True when the key event is one a widget inside `watched` left unhandled, on its way up
    // to the parents: it was seen already.
    bool key_event_passed_up(QObject* watched, QEvent* event);

    FormWindowImpl* form_;
    QPointer<QObject> pressed_;
    // The key event seen last, and where.
    struct SeenKey {
        const QEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        unsigned long long timestamp = 0;
        bool operator==(const SeenKey&) const = default;
    };
    SeenKey key_seen_;
    QPointer<QWidget> key_widget_;
    std::optional<PendingKeyUp> key_up_;
    runtime::Lifetime life_;
};

class FormWindowImpl {
  public:
    FormWindowImpl(FormWindow* owner, const FormSpec& spec);
    ~FormWindowImpl();

    void raise(const UiEvent& ev);
    ControlImpl* find(std::string_view name) const;
    // find(), reporting a name the window does not have: a programming error.
    ControlImpl* lookup(std::string_view name) const;
    // Builds one row of the form table; a row without a name, a name that comes twice and a
    // parent no earlier row has are reported as names the window does not have.
    void add_row(const FormRow& row);
    // Builds one control from its row; nullptr when the name is empty or taken.
    ControlImpl* add(const FormRow& row);
    bool remove(std::string_view name);
    // Watches a control's widget (and inner widgets) for mouse and key events.
    void watch(QWidget* w, ControlImpl* control);
    void close();

    FormWindow* owner;
    std::string title;
    Colour background;
    Theme theme = Theme::Light;
    std::unique_ptr<QWidget> top;
    std::unique_ptr<ControlEventFilter> filter;
    std::vector<std::unique_ptr<ControlImpl>> controls;
    std::map<std::string, ControlImpl*, std::less<>> by_name;
    std::map<std::pair<std::string, EventKind>, std::vector<UiHandler>> bindings;
    std::function<void()> destroy_handler;
    bool closed = false;
    QPointer<QWidget> owner_top;             // set_owner: stays above this window
    class QEventLoop* modal_loop = nullptr;  // show_modal: running until closed
    bool counted = false;

    // Left button state seen on this window's widgets: drags start only while held, and not
    // from a press on a scroll bar (that press scrolls).
    bool left_held = false;
    bool press_on_scroll_bar = false;
    QPoint press_global;
};

// Closes every form window shown modal whose loop still runs, as its close button would;
// returns how many.
int close_modal_forms();

}  // namespace quarvel::ui::detail
