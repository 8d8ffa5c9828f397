#pragma once
// The control kinds' inner objects. Each keeps its state here and paints it
// with the skin; the handles in controls.h reach them by dynamic_cast.

#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/runtime/clock.h"
#include "platform/ui/controls.h"
#include "platform/ui/internal/control_impl.h"
#include "platform/ui/internal/picture_data.h"

class QLineEdit;
class QPlainTextEdit;
class QComboBox;

namespace quarvel::ui::detail {

class SuperButtonImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    QImage image;  // shown in place of the registered icon when set
};

class WindowButtonImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
};

class LabelImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    bool multi_line = false;
};

class EditImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    std::string text() const override;
    void set_text(std::string_view text) override;
    void set_enabled(bool on) override;
    void colours_changed() override;
    void append(std::string_view text);
    void set_max_lines(int lines);
    void set_masked(bool on);
    void set_read_only(bool on);
    bool masked = false;
    bool multi_line = false;
    bool read_only = false;
    QLineEdit* line = nullptr;
    QPlainTextEdit* area = nullptr;
    bool setting = false;  // text being set by code: no Changed event
};

class TabsImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    QWidget* child_parent(int page) override;
    void set_value(int v) override;
    void set_text(std::string_view text) override;
    void layout_pages();
    int header_height() const;
    QStringList titles;
    std::vector<QPointer<QWidget>> pages;
};

class SlideSwitchImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
};

class SliderImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    void set_value(int v) override;
    int minimum = 0;
    int maximum = 100;
    bool dragging = false;
    int drag_value = 0;
};

class ProgressBarImpl : public SliderImpl {
  public:
    using SliderImpl::SliderImpl;
    void create(QWidget* parent, const FormRow& row) override;
};

class PictureImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    void set_data(PictureData d);
    PictureData data;
};

class GroupBoxImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
};

class ComboImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    int value() const override;
    void set_value(int v) override;
    std::string text() const override;
    void set_text(std::string_view text) override;
    void colours_changed() override;
    QComboBox* box = nullptr;
};

class RadioImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    void user_check();
};

class ClockControlImpl : public ControlImpl {
  public:
    ClockControlImpl(FormWindowImpl* form, const FormRow& row);
    ~ClockControlImpl() override;
    void create(QWidget* parent, const FormRow& row) override;
    void set_value(int v) override;
    int value() const override;
    std::unique_ptr<runtime::Clock> clock;
};

class SuperListImpl;  // internal/super_list.h

class IconListImpl : public ControlImpl {
  public:
    using ControlImpl::ControlImpl;
    void create(QWidget* parent, const FormRow& row) override;
    bool generic_clicks() const override { return false; }
    struct Item {
        PictureData picture;
        std::string title;
        Colour title_colour = 0;
    };
    int columns() const;
    QRect item_rect(int index) const;  // content coordinates
    int index_at(QPoint viewport_pos) const;
    int scroll_offset() const;
    // The item under the mouse again, after the items moved under it (a scroll).
    void hover_at_cursor();
    void changed_layout();
    void ensure_visible(int index);
    QWidget* viewport() const;
    std::vector<Item> items;
    int item_width = 160;
    int item_height = 160;
    int margin = 0;        // left of the cells
    int right_margin = 0;  // right of the cells, from the control's right edge
    int hover = -1;
    int pressed = -1;
};

std::unique_ptr<ControlImpl> make_control(FormWindowImpl* form, const FormRow& row);

}  // namespace quarvel::ui::detail
