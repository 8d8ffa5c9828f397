#include "platform/ui/controls.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QImage>
#include <QSignalBlocker>
#include <algorithm>
#include <source_location>

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
#include "platform/ui/internal/hooks_state.h"
#include "platform/ui/internal/skin.h"
#include "platform/ui/internal/super_list.h"
#include "platform/ui/pictures.h"

namespace quarvel::ui {
namespace detail {

std::unique_ptr<ControlImpl> make_control(FormWindowImpl* form, const FormRow& row) {
    switch (row.kind) {
        case ControlKind::SuperButton:
            return std::make_unique<SuperButtonImpl>(form, row);
        case ControlKind::WindowButton:
            return std::make_unique<WindowButtonImpl>(form, row);
        case ControlKind::Label:
            return std::make_unique<LabelImpl>(form, row);
        case ControlKind::Edit:
            return std::make_unique<EditImpl>(form, row);
        case ControlKind::Tabs:
            return std::make_unique<TabsImpl>(form, row);
        case ControlKind::SuperList:
            return std::make_unique<SuperListImpl>(form, row);
        case ControlKind::SlideSwitch:
            return std::make_unique<SlideSwitchImpl>(form, row);
        case ControlKind::Slider:
            return std::make_unique<SliderImpl>(form, row);
        case ControlKind::Picture:
            return std::make_unique<PictureImpl>(form, row);
        case ControlKind::GroupBox:
            return std::make_unique<GroupBoxImpl>(form, row);
        case ControlKind::Combo:
            return std::make_unique<ComboImpl>(form, row);
        case ControlKind::Radio:
            return std::make_unique<RadioImpl>(form, row);
        case ControlKind::Clock:
            return std::make_unique<ClockControlImpl>(form, row);
        case ControlKind::ProgressBar:
            return std::make_unique<ProgressBarImpl>(form, row);
        case ControlKind::ListBox: {
            auto list = std::make_unique<SuperListImpl>(form, row);
            list->header_visible = false;
            // One column across the box, ready for its row template.
            list->columns.push_back(SuperListImpl::Column{QString(), std::max(0, row.width), {}});
            return list;
        }
        case ControlKind::IconList:
            return std::make_unique<IconListImpl>(form, row);
    }
    return nullptr;
}

}  // namespace detail

namespace {
// Screen pixels per window pixel: pictures are kept as sharp as the screen shows them.
double screen_ratio() {
    return qGuiApp ? std::max(1.0, qGuiApp->devicePixelRatio()) : 1.0;
}

// A handle comes from a lookup, and a lookup by a name the window does not have (or of another
// kind) is reported and stops the program: a handle without its control, or typed as another
// kind, can only be a programming error here, never a quiet no-op.
detail::ControlImpl& of(detail::ControlImpl* impl,
                        std::source_location where = std::source_location::current()) {
    if (!impl) detail::report_empty_control(where.function_name());
    return *impl;
}

template <typename T>
T& as(detail::ControlImpl* impl, std::source_location where = std::source_location::current()) {
    auto* typed = dynamic_cast<T*>(&of(impl, where));
    if (!typed) detail::report_empty_control(where.function_name());
    return *typed;
}
}  // namespace

std::string Control::name() const {
    return of(impl_).name;
}
ControlKind Control::kind() const {
    return of(impl_).kind;
}
std::string Control::parent_name() const {
    return of(impl_).parent_name;
}
int Control::page() const {
    return of(impl_).page;
}

// A clock has no widget: it has no place either.
Rect Control::geometry() const {
    QWidget* w = of(impl_).widget;
    if (!w) return {};
    QRect g = w->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}
void Control::move(int left, int top) {
    if (QWidget* w = of(impl_).widget) w->move(left, top);
}
void Control::resize(int width, int height) {
    if (QWidget* w = of(impl_).widget) w->resize(width, height);
}
void Control::set_geometry(const Rect& r) {
    if (QWidget* w = of(impl_).widget) w->setGeometry(r.left, r.top, r.width, r.height);
}
void Control::set_top(int top) {
    if (QWidget* w = of(impl_).widget) w->move(w->x(), top);
}

bool Control::visible() const {
    const detail::ControlImpl& c = of(impl_);
    return c.widget ? !c.widget->isHidden() : c.visible_flag;
}
void Control::set_visible(bool on) {
    detail::ControlImpl& c = of(impl_);
    c.visible_flag = on;
    if (c.widget) {
        // A panel closed with the focus inside keeps it in its window, not in a field.
        if (!on) detail::keep_focus_out_of(c.widget, c.widget->parentWidget());
        c.widget->setVisible(on);
        if (on) c.widget->raise();  // panels come up over what they cover
        if (on && c.picture == pictures::kShade) {
            // A shade goes over the window but under the panels it sets off,
            // whichever of the two was shown first. Those panels lie inside the
            // shade; a frame that holds the whole window must stay beneath it.
            const QRect shaded = c.widget->geometry();
            for (auto& other : c.form->controls) {
                if (other->kind == ControlKind::GroupBox && other->widget &&
                    !other->widget->isHidden() &&
                    other->widget->parentWidget() == c.widget->parentWidget() &&
                    shaded.contains(other->widget->geometry())) {
                    other->widget->raise();
                }
            }
        }
    }
}
bool Control::enabled() const {
    return of(impl_).enabled_flag;
}
void Control::set_enabled(bool on) {
    of(impl_).set_enabled(on);
}

std::string Control::text() const {
    return of(impl_).text();
}
void Control::set_text(std::string_view text) {
    of(impl_).set_text(text);
}
Colour Control::text_colour() const {
    return of(impl_).text_colour;
}
void Control::set_text_colour(Colour c) {
    detail::ControlImpl& control = of(impl_);
    control.text_colour = c;
    control.colours_changed();
}
Colour Control::back_colour() const {
    return of(impl_).back_colour;
}
void Control::set_back_colour(Colour c) {
    detail::ControlImpl& control = of(impl_);
    control.back_colour = c;
    control.colours_changed();
}

int Control::value() const {
    return of(impl_).value();
}
void Control::set_value(int v) {
    of(impl_).set_value(v);
}

std::string Control::picture() const {
    return of(impl_).picture;
}
void Control::set_picture(std::string_view name) {
    detail::ControlImpl& c = of(impl_);
    c.picture = std::string(name);
    c.colours_changed();
}

void Control::set_transparency(int alpha) {
    detail::ControlImpl& c = of(impl_);
    if (!c.widget) return;
    c.alpha = std::clamp(alpha, 0, 255);
    if (c.alpha == 255) {
        c.widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(c.widget);
    effect->setOpacity(c.alpha / 255.0);
    c.widget->setGraphicsEffect(effect);
}
void Control::set_focus() {
    if (QWidget* w = of(impl_).widget) w->setFocus(Qt::OtherFocusReason);
}
void Control::lock_update(bool locked) {
    if (QWidget* w = of(impl_).widget) w->setUpdatesEnabled(!locked);
}

void Edit::append(std::string_view text) {
    as<detail::EditImpl>(impl_).append(text);
}
void Edit::set_max_lines(int lines) {
    as<detail::EditImpl>(impl_).set_max_lines(lines);
}
bool Edit::masked() const {
    return as<detail::EditImpl>(impl_).masked;
}
void Edit::set_masked(bool on) {
    as<detail::EditImpl>(impl_).set_masked(on);
}
void Edit::set_read_only(bool on) {
    as<detail::EditImpl>(impl_).set_read_only(on);
}

int Tabs::page_count() const {
    return static_cast<int>(as<detail::TabsImpl>(impl_).pages.size());
}

int SuperList::insert_column(std::string_view title, int width) {
    return as<detail::SuperListImpl>(impl_).insert_column(title, width);
}
int SuperList::column_count() const {
    return static_cast<int>(as<detail::SuperListImpl>(impl_).columns.size());
}
std::string SuperList::column_title(int column) const {
    const auto& l = as<detail::SuperListImpl>(impl_);
    if (column < 0 || column >= static_cast<int>(l.columns.size())) return {};
    return detail::utf8(l.columns[column].title);
}
int SuperList::column_width(int column) const {
    const auto& l = as<detail::SuperListImpl>(impl_);
    if (column < 0 || column >= static_cast<int>(l.columns.size())) return 0;
    return l.columns[column].width;
}
void SuperList::set_title_colour(Colour c) {
    auto& l = as<detail::SuperListImpl>(impl_);
    l.title_colour = c;
    l.changed_layout();
}
Colour SuperList::title_colour() const {
    return as<detail::SuperListImpl>(impl_).title_colour;
}
void SuperList::set_column_template(int column, std::vector<ListElement> elements) {
    auto& l = as<detail::SuperListImpl>(impl_);
    if (column < 0 || column >= static_cast<int>(l.columns.size())) return;
    l.columns[column].elements = std::move(elements);
    l.changed_layout();
}
void SuperList::set_header_visible(bool on) {
    auto& l = as<detail::SuperListImpl>(impl_);
    l.header_visible = on;
    l.changed_layout();
}
void SuperList::set_row_template(int row, int column, std::vector<ListElement> elements) {
    auto& l = as<detail::SuperListImpl>(impl_);
    if (column < 0 || column >= static_cast<int>(l.columns.size())) return;
    if (!l.value_at(row, column, 0, true)) return;
    l.rows[row].cells[column].layout = std::move(elements);
    l.changed_layout();
}

void SuperList::set_plain_rows(bool on) {
    auto& l = as<detail::SuperListImpl>(impl_);
    l.plain_rows = on;
    l.changed_layout();
}

int SuperList::insert_row(int index, int height) {
    return as<detail::SuperListImpl>(impl_).insert_row(index, height);
}
bool SuperList::delete_row(int index) {
    return as<detail::SuperListImpl>(impl_).delete_row(index);
}
int SuperList::row_count() const {
    return static_cast<int>(as<detail::SuperListImpl>(impl_).rows.size());
}
void SuperList::set_cell_text(int row, int column, std::string_view text, int element) {
    auto& l = as<detail::SuperListImpl>(impl_);
    if (auto* v = l.value_at(row, column, element, true)) {
        v->text = std::string(text);
        l.changed_cells();
    }
}
std::string SuperList::cell_text(int row, int column, int element) const {
    const auto& l = as<detail::SuperListImpl>(impl_);
    const auto* v = l.value_at(row, column, element);
    return v ? v->text : std::string();
}
void SuperList::set_cell_colour(int row, int column, Colour c, int element) {
    auto& l = as<detail::SuperListImpl>(impl_);
    if (auto* v = l.value_at(row, column, element, true)) {
        v->colour = c;
        l.changed_cells();
    }
}
Colour SuperList::cell_colour(int row, int column, int element) const {
    const auto& l = as<detail::SuperListImpl>(impl_);
    const auto* v = l.value_at(row, column, element);
    return v ? v->colour : 0;
}
bool SuperList::set_cell_picture(int row, int column, std::string_view bytes, int element) {
    auto& l = as<detail::SuperListImpl>(impl_);
    auto* v = l.value_at(row, column, element, true);
    if (!v) return false;
    // Kept no larger than its element shows it (on the screen's pixels).
    QSize bound(512, 512);
    const auto& elements = l.elements_of(row, column);
    if (element < static_cast<int>(elements.size())) {
        const Rect& r = elements[element].rect;
        if (r.width > 0 && r.height > 0) bound = QSize(r.width, r.height);
    }
    detail::DecodeLimits limits{.bound = bound * screen_ratio(), .keep_bytes = false};
    if (l.picture_budget > 0) {
        // The picture it replaces no longer counts.
        l.set_cell_picture(*v, {});
        const std::size_t used = l.picture_bytes();
        const std::size_t left = used < l.picture_budget ? l.picture_budget - used : 0;
        limits.budget_pixels = static_cast<long long>(left / 4);
    }
    l.set_cell_picture(*v, detail::decode_picture_data(bytes, limits));
    if (l.widget) v->picture.show_in(l.viewport());
    l.changed_layout();
    return !v->picture.empty();
}
Size SuperList::cell_picture_size(int row, int column, int element) const {
    const auto& l = as<detail::SuperListImpl>(impl_);
    const auto* v = l.value_at(row, column, element);
    if (!v || v->picture.empty()) return {};
    const QImage& image = v->picture.image();
    return {image.width(), image.height()};
}
void SuperList::set_picture_budget(std::size_t bytes) {
    as<detail::SuperListImpl>(impl_).picture_budget = bytes;
}
std::size_t SuperList::picture_bytes() const {
    return as<detail::SuperListImpl>(impl_).picture_bytes();
}
bool SuperList::cell_picture_animated(int row, int column, int element) const {
    const auto& l = as<detail::SuperListImpl>(impl_);
    const auto* v = l.value_at(row, column, element);
    return v && v->picture.animation != nullptr;
}
int SuperList::selected_row() const {
    return value();
}
void SuperList::set_selected_row(int row) {
    set_value(row);
}
void SuperList::ensure_visible(int row) {
    as<detail::SuperListImpl>(impl_).ensure_visible(row);
}
std::size_t SuperList::row_visits() const {
    return as<detail::SuperListImpl>(impl_).row_visits;
}

void Slider::set_range(int minimum, int maximum) {
    auto& s = as<detail::SliderImpl>(impl_);
    s.minimum = minimum;
    s.maximum = std::max(minimum, maximum);
    s.set_value(s.value());
}
int Slider::minimum() const {
    return as<detail::SliderImpl>(impl_).minimum;
}
int Slider::maximum() const {
    return as<detail::SliderImpl>(impl_).maximum;
}

bool Picture::set_image_bytes(std::string_view bytes) {
    auto& p = as<detail::PictureImpl>(impl_);
    // Kept no larger than the box shows it.
    QSize bound(512, 512);
    if (p.widget && !p.widget->size().isEmpty()) bound = p.widget->size() * screen_ratio();
    p.set_data(detail::decode_picture_data(bytes, bound));
    return !p.data.empty();
}
void Picture::clear_image() {
    as<detail::PictureImpl>(impl_).set_data({});
}
bool Picture::has_image() const {
    return !as<detail::PictureImpl>(impl_).data.empty();
}
std::string Picture::image_bytes() const {
    return as<detail::PictureImpl>(impl_).data.bytes;
}
bool Picture::animated() const {
    return as<detail::PictureImpl>(impl_).data.animation != nullptr;
}
int Picture::frame_count() const {
    const auto& p = as<detail::PictureImpl>(impl_);
    if (p.data.empty()) return 0;
    return p.data.animation ? p.data.animation->frame_count() : 1;
}
int Picture::current_frame() const {
    const auto& p = as<detail::PictureImpl>(impl_);
    return p.data.animation ? p.data.animation->index() : 0;
}
void Picture::set_pixels(int width, int height, const std::uint32_t* argb) {
    auto& p = as<detail::PictureImpl>(impl_);
    detail::PictureData canvas;
    if (argb && width > 0 && height > 0 && width <= 4096 && height <= 4096) {
        QImage img(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            std::copy(argb + static_cast<size_t>(y) * width,
                      argb + static_cast<size_t>(y + 1) * width,
                      reinterpret_cast<std::uint32_t*>(img.scanLine(y)));
        }
        canvas.still = std::move(img);
    }
    p.set_data(std::move(canvas));
}

int Combo::insert_item(int index, std::string_view text) {
    auto& c = as<detail::ComboImpl>(impl_);
    if (!c.box) return -1;
    int count = c.box->count();
    if (index < 0 || index > count) index = count;
    QSignalBlocker block(c.box);
    int before = c.box->currentIndex();
    c.box->insertItem(index, detail::qstr(text));
    // Adding items is not choosing one: keep "nothing selected" as it was.
    if (before < 0) c.box->setCurrentIndex(-1);
    return index;
}
void Combo::clear_items() {
    auto& c = as<detail::ComboImpl>(impl_);
    if (!c.box) return;
    QSignalBlocker block(c.box);
    c.box->clear();
}
int Combo::item_count() const {
    const auto& c = as<detail::ComboImpl>(impl_);
    return c.box ? c.box->count() : 0;
}
std::string Combo::item_text(int index) const {
    const auto& c = as<detail::ComboImpl>(impl_);
    if (!c.box || index < 0 || index >= c.box->count()) return {};
    return detail::utf8(c.box->itemText(index));
}

bool SuperButton::set_image_bytes(std::string_view bytes) {
    auto& b = as<detail::SuperButtonImpl>(impl_);
    b.image = QImage();
    if (!bytes.empty()) {
        // Only a still is shown, no larger than the button: an animation is decoded no further
        // than its first frame or two.
        QSize bound(256, 256);
        if (b.widget && !b.widget->size().isEmpty()) bound = b.widget->size() * screen_ratio();
        const detail::DecodeLimits limits{
            .bound = bound,
            .budget_pixels = static_cast<long long>(bound.width()) * bound.height(),
            .keep_bytes = false};
        b.image = detail::decode_picture_data(bytes, limits).image();
    }
    if (b.widget) b.widget->update();
    return bytes.empty() || !b.image.isNull();
}

bool SuperButton::has_image() const {
    return !as<detail::SuperButtonImpl>(impl_).image.isNull();
}

void IconList::set_item_size(int width, int height) {
    auto& l = as<detail::IconListImpl>(impl_);
    l.item_width = std::clamp(width, 8, 2048);
    l.item_height = std::clamp(height, 8, 2048);
    l.changed_layout();
}
void IconList::set_margins(int left, int right) {
    auto& l = as<detail::IconListImpl>(impl_);
    l.margin = std::clamp(left, 0, 1024);
    l.right_margin = std::clamp(right, 0, 1024);
    l.changed_layout();
}
int IconList::column_count() const {
    return as<detail::IconListImpl>(impl_).columns();
}
Rect IconList::item_geometry(int index) const {
    const auto& l = as<detail::IconListImpl>(impl_);
    if (index < 0 || index >= static_cast<int>(l.items.size())) return {};
    const QRect r = l.item_rect(index);
    return Rect{r.left(), r.top(), r.width(), r.height()};
}
int IconList::insert_item(int index, std::string_view picture_bytes, std::string_view title,
                          Colour title_colour) {
    auto& l = as<detail::IconListImpl>(impl_);
    int count = static_cast<int>(l.items.size());
    if (index < 0 || index > count) index = count;
    l.items.insert(
        l.items.begin() + index,
        detail::IconListImpl::Item{
            detail::decode_picture_data(picture_bytes, QSize(l.item_width, l.item_height)),
            std::string(title), title_colour});
    if (l.widget) l.items[index].picture.show_in(l.viewport());
    if (l.hover >= index) l.hover = -1;
    l.changed_layout();
    return index;
}
bool IconList::delete_item(int index) {
    auto& l = as<detail::IconListImpl>(impl_);
    if (index == -1) {
        l.items.clear();
    } else if (index >= 0 && index < static_cast<int>(l.items.size())) {
        l.items.erase(l.items.begin() + index);
    } else {
        return false;
    }
    l.hover = -1;
    l.pressed = -1;
    l.changed_layout();
    return true;
}
int IconList::item_count() const {
    return static_cast<int>(as<detail::IconListImpl>(impl_).items.size());
}
std::string IconList::item_title(int index) const {
    const auto& l = as<detail::IconListImpl>(impl_);
    if (index < 0 || index >= static_cast<int>(l.items.size())) return {};
    return l.items[index].title;
}
bool IconList::set_item_picture(int index, std::string_view picture_bytes) {
    auto& l = as<detail::IconListImpl>(impl_);
    if (index < 0 || index >= static_cast<int>(l.items.size())) return false;
    l.items[index].picture =
        detail::decode_picture_data(picture_bytes, QSize(l.item_width, l.item_height));
    if (l.widget) l.items[index].picture.show_in(l.viewport());
    l.changed_layout();
    return !l.items[index].picture.empty();
}
bool IconList::item_has_picture(int index) const {
    const auto& l = as<detail::IconListImpl>(impl_);
    return index >= 0 && index < static_cast<int>(l.items.size()) &&
           !l.items[index].picture.empty();
}
std::string IconList::item_picture_bytes(int index) const {
    const auto& l = as<detail::IconListImpl>(impl_);
    if (index < 0 || index >= static_cast<int>(l.items.size())) return {};
    return l.items[index].picture.empty() ? std::string() : l.items[index].picture.bytes;
}
void IconList::ensure_visible(int index) {
    as<detail::IconListImpl>(impl_).ensure_visible(index);
}

}  // namespace quarvel::ui
