#pragma once
// A window built from one constant form table, with one binding table of
// (control, event, handler). Controls are reached by name, typed or generic.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/form_table.h"
#include "platform/ui/ui_types.h"

namespace quarvel::ui {

namespace detail {
class FormWindowImpl;
}

class FormWindow {
  public:
    // Builds every control of the table and checks the names the window's code declares
    // (FormSpec::used_names) against it. A declared name the table lacks, a row without a name
    // or with a name taken, and a parent no earlier row has are programming errors: reported
    // with the window's title, which stops the program (test_hooks.h). The window starts hidden.
    explicit FormWindow(const FormSpec& spec);
    // Destroying the object runs no handler any more (not even the destroy
    // handler): close() is how a window ends with its handlers.
    ~FormWindow();
    FormWindow(const FormWindow&) = delete;
    FormWindow& operator=(const FormWindow&) = delete;

    // Adds handlers; several handlers for one (control, event) run in order.
    // A control name of "" binds window-level events (none yet beyond close). Binding a name the
    // window does not have is reported as the lookups below report it.
    void bind(std::span<const Binding> bindings);
    void bind(std::string_view control, EventKind event, UiHandler handler);
    // Number of handlers bound to (control, event): for form tests.
    int binding_count(std::string_view control, EventKind event) const;

    // Only asks: for controls that come and go while the window runs (copies of a template).
    bool has(std::string_view name) const;
    // Lookups: a name the window does not have, or a typed lookup of a control of another kind,
    // is a programming error, reported so it stops the program (test_hooks.h); never a quiet
    // empty handle.
    Control control(std::string_view name) const;
    std::vector<std::string> control_names() const;  // in table order

    SuperButton button(std::string_view name) const;
    WindowButton window_button(std::string_view name) const;
    Label label(std::string_view name) const;
    Edit edit(std::string_view name) const;
    Tabs tabs(std::string_view name) const;
    SuperList list(std::string_view name) const;
    SlideSwitch slide_switch(std::string_view name) const;
    Slider slider(std::string_view name) const;
    Picture picture(std::string_view name) const;
    GroupBox group(std::string_view name) const;
    Combo combo(std::string_view name) const;
    Radio radio(std::string_view name) const;
    ClockControl clock(std::string_view name) const;
    ProgressBar progress_bar(std::string_view name) const;
    ListBox list_box(std::string_view name) const;
    IconList icon_list(std::string_view name) const;

    // Controls made while the window runs, such as stacked copies of a notice template. The
    // copy takes the template's kind, parent, page, place, size, text, picture, colours and
    // states under a new name. A template the window does not have is reported as a lookup
    // reports it; the copy is empty when the new name is empty or taken (callers check valid()).
    Control clone_control(std::string_view template_name, std::string_view new_name);
    // Removes a control (and the controls inside it) with its bindings. Not from one of that
    // control's own handlers. False when there is no such control.
    bool remove_control(std::string_view name);

    // Raises an event as if the user did it: handlers bound to (control, kind) run. A control
    // name the window does not have is reported as the lookups report it.
    // Used by the runtime itself and by tests.
    void raise(const UiEvent& event);

    void show();
    void hide();
    void minimise();
    void restore();  // show normal, raise and activate
    bool visible() const;
    bool minimised() const;
    Point position() const;  // top-left on screen
    void move(int left, int top);
    // A new fixed size (the form's own size is where a window starts).
    void resize(int width, int height);
    Rect geometry() const;
    std::string title() const;
    // The look its controls are painted with.
    Theme theme() const;

    // An owned window stays above its owner on the desktop.
    void set_owner(FormWindow* owner);
    // Shows the window modal over every other window and returns once it is
    // closed; window events keep being handled meanwhile.
    void show_modal();

    // Runs before the window is destroyed (the will-be-destroyed handler).
    void set_destroy_handler(std::function<void()> handler);
    // Destroys the window: runs the destroy handler once, hides and ends its
    // share of the message loop. Safe to call from one of its own handlers.
    void close();
    bool closed() const;

    detail::FormWindowImpl* impl() const { return impl_.get(); }

  private:
    std::unique_ptr<detail::FormWindowImpl> impl_;
};

}  // namespace quarvel::ui
