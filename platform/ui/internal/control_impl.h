#pragma once
// Inside of a control handle: one object per control, owning the kind's state
// and pointing at its widget (owned by the Qt parent chain).

#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/form_table.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/ui_types.h"

namespace quarvel::ui::detail {

class FormWindowImpl;

class ControlImpl {
  public:
    ControlImpl(FormWindowImpl* form, const FormRow& row);
    virtual ~ControlImpl();
    ControlImpl(const ControlImpl&) = delete;
    ControlImpl& operator=(const ControlImpl&) = delete;

    // Creates the widget under the parent (nullptr for controls without one).
    virtual void create(QWidget* parent, const FormRow& row) = 0;
    // The widget children of this control are placed in (page for tabs).
    virtual QWidget* child_parent(int page);

    virtual std::string text() const { return text_; }
    virtual void set_text(std::string_view text);
    virtual int value() const { return value_; }
    virtual void set_value(int v);
    virtual void set_enabled(bool on);
    virtual void colours_changed();

    // Runs the bound handlers; fills in the control's name.
    void raise(UiEvent ev);
    // Whether the generic filter turns plain mouse releases into Click.
    virtual bool generic_clicks() const { return true; }
    // The colours of the window's theme.
    const Palette& pal() const;

    FormWindowImpl* form;
    std::string name;
    std::string parent_name;
    int page;
    ControlKind kind;
    QPointer<QWidget> widget;
    bool visible_flag = true;
    bool enabled_flag = true;
    Colour text_colour = 0;
    Colour back_colour = 0;
    int font_size = 0;
    bool bold = false;
    std::string picture;  // registered picture name
    int align = 0;
    int alpha = 255;

  protected:
    std::string text_;
    int value_ = 0;
    void repaint();
};

// A widget about to go out of sight that holds its window's focus hands it to `holder` first.
// Qt would give it to the next field of the window, one the user has not chosen, and what they
// type next would land there (a nickname replaced, a search box's placeholder lost). That holds
// for a window that is not active too: once activated, a window whose focus widget is hidden
// hands the focus to the next field it finds.
void keep_focus_out_of(QWidget* leaving, QWidget* holder);

// Where the mouse lies in `widget`'s own coordinates; nothing when it lies outside it. A list
// scrolled under a resting mouse asks this to hover what has come under it.
std::optional<QPoint> cursor_within(const QWidget* widget);

}  // namespace quarvel::ui::detail
