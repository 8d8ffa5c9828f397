#pragma once
// Inside of FormWindow: the top-level widget, the controls by name, the
// binding table, and the mouse state window dragging relies on.

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/form_table.h"
#include "platform/ui/ui_types.h"

namespace quarvel::ui {
class FormWindow;
}

namespace quarvel::ui::detail {

class ControlImpl;
class FormWindowImpl;

// Turns plain widget events of every control into form events.
class ControlEventFilter : public QObject {
  public:
    explicit ControlEventFilter(FormWindowImpl* form) : form_(form) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FormWindowImpl* form_;
    QPointer<QObject> pressed_;
};

class FormWindowImpl {
  public:
    FormWindowImpl(FormWindow* owner, const FormSpec& spec);
    ~FormWindowImpl();

    void raise(const UiEvent& ev);
    ControlImpl* find(std::string_view name) const;
    // find(), reporting an unknown name while the names are strict.
    ControlImpl* lookup(std::string_view name) const;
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

    // Left button state seen on this window's widgets: drags start only while held.
    bool left_held = false;
    QPoint press_global;
};

// Closes every form window shown modal whose loop still runs, as its close button would;
// returns how many.
int close_modal_forms();

}  // namespace quarvel::ui::detail
