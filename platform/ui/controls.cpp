#include "platform/ui/controls.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QImage>
#include <QSignalBlocker>
#include <algorithm>

#include "platform/ui/internal/control_kinds.h"
#include "platform/ui/internal/form_window_impl.h"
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

template <typename T>
T* as(detail::ControlImpl* impl) {
    return dynamic_cast<T*>(impl);
}
}  // namespace

std::string Control::name() const {
    return impl_ ? impl_->name : std::string();
}
ControlKind Control::kind() const {
    return impl_ ? impl_->kind : ControlKind::Label;
}
std::string Control::parent_name() const {
    return impl_ ? impl_->parent_name : std::string();
}
int Control::page() const {
    return impl_ ? impl_->page : 0;
}

Rect Control::geometry() const {
    if (!impl_ || !impl_->widget) return {};
    QRect g = impl_->widget->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}
void Control::move(int left, int top) {
    if (impl_ && impl_->widget) impl_->widget->move(left, top);
}
void Control::resize(int width, int height) {
    if (impl_ && impl_->widget) impl_->widget->resize(width, height);
}
void Control::set_geometry(const Rect& r) {
    if (impl_ && impl_->widget) impl_->widget->setGeometry(r.left, r.top, r.width, r.height);
}
void Control::set_top(int top) {
    if (impl_ && impl_->widget) impl_->widget->move(impl_->widget->x(), top);
}

bool Control::visible() const {
    if (!impl_) return false;
    return impl_->widget ? !impl_->widget->isHidden() : impl_->visible_flag;
}
void Control::set_visible(bool on) {
    if (!impl_) return;
    impl_->visible_flag = on;
    if (impl_->widget) {
        // A panel closed with the focus inside keeps it in its window, not in a field.
        if (!on) detail::keep_focus_out_of(impl_->widget, impl_->widget->parentWidget());
        impl_->widget->setVisible(on);
        if (on) impl_->widget->raise();  // panels come up over what they cover
        if (on && impl_->picture == pictures::kShade) {
            // A shade goes over the window but under the panels it sets off,
            // whichever of the two was shown first. Those panels lie inside the
            // shade; a frame that holds the whole window must stay beneath it.
            const QRect shaded = impl_->widget->geometry();
            for (auto& c : impl_->form->controls) {
                if (c->kind == ControlKind::GroupBox && c->widget && !c->widget->isHidden() &&
                    c->widget->parentWidget() == impl_->widget->parentWidget() &&
                    shaded.contains(c->widget->geometry())) {
                    c->widget->raise();
                }
            }
        }
    }
}
bool Control::enabled() const {
    return impl_ && impl_->enabled_flag;
}
void Control::set_enabled(bool on) {
    if (impl_) impl_->set_enabled(on);
}

std::string Control::text() const {
    return impl_ ? impl_->text() : std::string();
}
void Control::set_text(std::string_view text) {
    if (impl_) impl_->set_text(text);
}
Colour Control::text_colour() const {
    return impl_ ? impl_->text_colour : 0;
}
void Control::set_text_colour(Colour c) {
    if (!impl_) return;
    impl_->text_colour = c;
    impl_->colours_changed();
}
Colour Control::back_colour() const {
    return impl_ ? impl_->back_colour : 0;
}
void Control::set_back_colour(Colour c) {
    if (!impl_) return;
    impl_->back_colour = c;
    impl_->colours_changed();
}

int Control::value() const {
    return impl_ ? impl_->value() : 0;
}
void Control::set_value(int v) {
    if (impl_) impl_->set_value(v);
}

std::string Control::picture() const {
    return impl_ ? impl_->picture : std::string();
}
void Control::set_picture(std::string_view name) {
    if (!impl_) return;
    impl_->picture = std::string(name);
    impl_->colours_changed();
}

void Control::set_transparency(int alpha) {
    if (!impl_ || !impl_->widget) return;
    impl_->alpha = std::clamp(alpha, 0, 255);
    if (impl_->alpha == 255) {
        impl_->widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(impl_->widget);
    effect->setOpacity(impl_->alpha / 255.0);
    impl_->widget->setGraphicsEffect(effect);
}
void Control::set_focus() {
    if (impl_ && impl_->widget) impl_->widget->setFocus(Qt::OtherFocusReason);
}
void Control::lock_update(bool locked) {
    if (impl_ && impl_->widget) impl_->widget->setUpdatesEnabled(!locked);
}

void Edit::append(std::string_view text) {
    if (auto* e = as<detail::EditImpl>(impl_)) e->append(text);
}
void Edit::set_max_lines(int lines) {
    if (auto* e = as<detail::EditImpl>(impl_)) e->set_max_lines(lines);
}
bool Edit::masked() const {
    auto* e = as<detail::EditImpl>(impl_);
    return e && e->masked;
}
void Edit::set_masked(bool on) {
    if (auto* e = as<detail::EditImpl>(impl_)) e->set_masked(on);
}
void Edit::set_read_only(bool on) {
    if (auto* e = as<detail::EditImpl>(impl_)) e->set_read_only(on);
}

int Tabs::page_count() const {
    auto* t = as<detail::TabsImpl>(impl_);
    return t ? static_cast<int>(t->pages.size()) : 0;
}

int SuperList::insert_column(std::string_view title, int width) {
    auto* l = as<detail::SuperListImpl>(impl_);
    return l ? l->insert_column(title, width) : -1;
}
int SuperList::column_count() const {
    auto* l = as<detail::SuperListImpl>(impl_);
    return l ? static_cast<int>(l->columns.size()) : 0;
}
std::string SuperList::column_title(int column) const {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l || column < 0 || column >= static_cast<int>(l->columns.size())) return {};
    return detail::utf8(l->columns[column].title);
}
int SuperList::column_width(int column) const {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l || column < 0 || column >= static_cast<int>(l->columns.size())) return 0;
    return l->columns[column].width;
}
void SuperList::set_title_colour(Colour c) {
    if (auto* l = as<detail::SuperListImpl>(impl_)) {
        l->title_colour = c;
        l->changed_layout();
    }
}
Colour SuperList::title_colour() const {
    auto* l = as<detail::SuperListImpl>(impl_);
    return l ? l->title_colour : 0;
}
void SuperList::set_column_template(int column, std::vector<ListElement> elements) {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l || column < 0 || column >= static_cast<int>(l->columns.size())) return;
    l->columns[column].elements = std::move(elements);
    l->changed_layout();
}
void SuperList::set_header_visible(bool on) {
    if (auto* l = as<detail::SuperListImpl>(impl_)) {
        l->header_visible = on;
        l->changed_layout();
    }
}
void SuperList::set_row_template(int row, int column, std::vector<ListElement> elements) {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l || column < 0 || column >= static_cast<int>(l->columns.size())) return;
    if (!l->value_at(row, column, 0, true)) return;
    l->rows[row].cells[column].layout = std::move(elements);
    l->changed_layout();
}

void SuperList::set_plain_rows(bool on) {
    if (auto* l = as<detail::SuperListImpl>(impl_)) {
        l->plain_rows = on;
        l->changed_layout();
    }
}

int SuperList::insert_row(int index, int height) {
    auto* l = as<detail::SuperListImpl>(impl_);
    return l ? l->insert_row(index, height) : -1;
}
bool SuperList::delete_row(int index) {
    auto* l = as<detail::SuperListImpl>(impl_);
    return l && l->delete_row(index);
}
int SuperList::row_count() const {
    auto* l = as<detail::SuperListImpl>(impl_);
    return l ? static_cast<int>(l->rows.size()) : 0;
}
void SuperList::set_cell_text(int row, int column, std::string_view text, int element) {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l) return;
    if (auto* v = l->value_at(row, column, element, true)) {
        v->text = std::string(text);
        l->changed_cells();
    }
}
std::string SuperList::cell_text(int row, int column, int element) const {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l) return {};
    const auto* v = static_cast<const detail::SuperListImpl*>(l)->value_at(row, column, element);
    return v ? v->text : std::string();
}
void SuperList::set_cell_colour(int row, int column, Colour c, int element) {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l) return;
    if (auto* v = l->value_at(row, column, element, true)) {
        v->colour = c;
        l->changed_cells();
    }
}
Colour SuperList::cell_colour(int row, int column, int element) const {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l) return 0;
    const auto* v = static_cast<const detail::SuperListImpl*>(l)->value_at(row, column, element);
    return v ? v->colour : 0;
}
bool SuperList::set_cell_picture(int row, int column, std::string_view bytes, int element) {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l) return false;
    auto* v = l->value_at(row, column, element, true);
    if (!v) return false;
    // Kept no larger than its element shows it (on the screen's pixels).
    QSize bound(512, 512);
    const auto& elements = l->elements_of(row, column);
    if (element < static_cast<int>(elements.size())) {
        const Rect& r = elements[element].rect;
        if (r.width > 0 && r.height > 0) bound = QSize(r.width, r.height);
    }
    detail::DecodeLimits limits{.bound = bound * screen_ratio(), .keep_bytes = false};
    if (l->picture_budget > 0) {
        // The picture it replaces no longer counts.
        l->set_cell_picture(*v, {});
        const std::size_t used = l->picture_bytes();
        const std::size_t left = used < l->picture_budget ? l->picture_budget - used : 0;
        limits.budget_pixels = static_cast<long long>(left / 4);
    }
    l->set_cell_picture(*v, detail::decode_picture_data(bytes, limits));
    if (l->widget) v->picture.show_in(l->viewport());
    l->changed_layout();
    return !v->picture.empty();
}
Size SuperList::cell_picture_size(int row, int column, int element) const {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l) return {};
    const auto* v = static_cast<const detail::SuperListImpl*>(l)->value_at(row, column, element);
    if (!v || v->picture.empty()) return {};
    const QImage& image = v->picture.image();
    return {image.width(), image.height()};
}
void SuperList::set_picture_budget(std::size_t bytes) {
    if (auto* l = as<detail::SuperListImpl>(impl_)) l->picture_budget = bytes;
}
std::size_t SuperList::picture_bytes() const {
    auto* l = as<detail::SuperListImpl>(impl_);
    return l ? l->picture_bytes() : 0;
}
bool SuperList::cell_picture_animated(int row, int column, int element) const {
    auto* l = as<detail::SuperListImpl>(impl_);
    if (!l) return false;
    const auto* v = static_cast<const detail::SuperListImpl*>(l)->value_at(row, column, element);
    return v && v->picture.animation != nullptr;
}
int SuperList::selected_row() const {
    return value();
}
void SuperList::set_selected_row(int row) {
    set_value(row);
}
void SuperList::ensure_visible(int row) {
    if (auto* l = as<detail::SuperListImpl>(impl_)) l->ensure_visible(row);
}
std::size_t SuperList::row_visits() const {
    auto* l = as<detail::SuperListImpl>(impl_);
    return l ? l->row_visits : 0;
}

void Slider::set_range(int minimum, int maximum) {
    auto* s = as<detail::SliderImpl>(impl_);
    if (!s) return;
    s->minimum = minimum;
    s->maximum = std::max(minimum, maximum);
    s->set_value(s->value());
}
int Slider::minimum() const {
    auto* s = as<detail::SliderImpl>(impl_);
    return s ? s->minimum : 0;
}
int Slider::maximum() const {
    auto* s = as<detail::SliderImpl>(impl_);
    return s ? s->maximum : 0;
}

bool Picture::set_image_bytes(std::string_view bytes) {
    auto* p = as<detail::PictureImpl>(impl_);
    if (!p) return false;
    // Kept no larger than the box shows it.
    QSize bound(512, 512);
    if (p->widget && !p->widget->size().isEmpty()) bound = p->widget->size() * screen_ratio();
    p->set_data(detail::decode_picture_data(bytes, bound));
    return !p->data.empty();
}
void Picture::clear_image() {
    if (auto* p = as<detail::PictureImpl>(impl_)) p->set_data({});
}
bool Picture::has_image() const {
    auto* p = as<detail::PictureImpl>(impl_);
    return p && !p->data.empty();
}
std::string Picture::image_bytes() const {
    auto* p = as<detail::PictureImpl>(impl_);
    return p ? p->data.bytes : std::string();
}
bool Picture::animated() const {
    auto* p = as<detail::PictureImpl>(impl_);
    return p && p->data.animation != nullptr;
}
int Picture::frame_count() const {
    auto* p = as<detail::PictureImpl>(impl_);
    if (!p || p->data.empty()) return 0;
    return p->data.animation ? p->data.animation->frame_count() : 1;
}
int Picture::current_frame() const {
    auto* p = as<detail::PictureImpl>(impl_);
    return p && p->data.animation ? p->data.animation->index() : 0;
}
void Picture::set_pixels(int width, int height, const std::uint32_t* argb) {
    auto* p = as<detail::PictureImpl>(impl_);
    if (!p) return;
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
    p->set_data(std::move(canvas));
}

int Combo::insert_item(int index, std::string_view text) {
    auto* c = as<detail::ComboImpl>(impl_);
    if (!c || !c->box) return -1;
    int count = c->box->count();
    if (index < 0 || index > count) index = count;
    QSignalBlocker block(c->box);
    int before = c->box->currentIndex();
    c->box->insertItem(index, detail::qstr(text));
    // Adding items is not choosing one: keep "nothing selected" as it was.
    if (before < 0) c->box->setCurrentIndex(-1);
    return index;
}
void Combo::clear_items() {
    auto* c = as<detail::ComboImpl>(impl_);
    if (!c || !c->box) return;
    QSignalBlocker block(c->box);
    c->box->clear();
}
int Combo::item_count() const {
    auto* c = as<detail::ComboImpl>(impl_);
    return c && c->box ? c->box->count() : 0;
}
std::string Combo::item_text(int index) const {
    auto* c = as<detail::ComboImpl>(impl_);
    if (!c || !c->box || index < 0 || index >= c->box->count()) return {};
    return detail::utf8(c->box->itemText(index));
}

}  // namespace quarvel::ui

namespace quarvel::ui {

bool SuperButton::set_image_bytes(std::string_view bytes) {
    auto* b = as<detail::SuperButtonImpl>(impl_);
    if (!b) return false;
    b->image = QImage();
    if (!bytes.empty()) {
        // Only a still is shown, no larger than the button: an animation is decoded no further
        // than its first frame or two.
        QSize bound(256, 256);
        if (b->widget && !b->widget->size().isEmpty()) bound = b->widget->size() * screen_ratio();
        const detail::DecodeLimits limits{
            .bound = bound,
            .budget_pixels = static_cast<long long>(bound.width()) * bound.height(),
            .keep_bytes = false};
        b->image = detail::decode_picture_data(bytes, limits).image();
    }
    if (b->widget) b->widget->update();
    return bytes.empty() || !b->image.isNull();
}

bool SuperButton::has_image() const {
    auto* b = as<detail::SuperButtonImpl>(impl_);
    return b && !b->image.isNull();
}

void IconList::set_item_size(int width, int height) {
    if (auto* l = as<detail::IconListImpl>(impl_)) {
        l->item_width = std::clamp(width, 8, 2048);
        l->item_height = std::clamp(height, 8, 2048);
        l->changed_layout();
    }
}
void IconList::set_margins(int left, int right) {
    if (auto* l = as<detail::IconListImpl>(impl_)) {
        l->margin = std::clamp(left, 0, 1024);
        l->right_margin = std::clamp(right, 0, 1024);
        l->changed_layout();
    }
}
int IconList::column_count() const {
    auto* l = as<detail::IconListImpl>(impl_);
    return l ? l->columns() : 0;
}
Rect IconList::item_geometry(int index) const {
    auto* l = as<detail::IconListImpl>(impl_);
    if (!l || index < 0 || index >= static_cast<int>(l->items.size())) return {};
    const QRect r = l->item_rect(index);
    return Rect{r.left(), r.top(), r.width(), r.height()};
}
int IconList::insert_item(int index, std::string_view picture_bytes, std::string_view title,
                          Colour title_colour) {
    auto* l = as<detail::IconListImpl>(impl_);
    if (!l) return -1;
    int count = static_cast<int>(l->items.size());
    if (index < 0 || index > count) index = count;
    l->items.insert(
        l->items.begin() + index,
        detail::IconListImpl::Item{
            detail::decode_picture_data(picture_bytes, QSize(l->item_width, l->item_height)),
            std::string(title), title_colour});
    if (l->widget) l->items[index].picture.show_in(l->viewport());
    if (l->hover >= index) l->hover = -1;
    l->changed_layout();
    return index;
}
bool IconList::delete_item(int index) {
    auto* l = as<detail::IconListImpl>(impl_);
    if (!l) return false;
    if (index == -1) {
        l->items.clear();
    } else if (index >= 0 && index < static_cast<int>(l->items.size())) {
        l->items.erase(l->items.begin() + index);
    } else {
        return false;
    }
    l->hover = -1;
    l->pressed = -1;
    l->changed_layout();
    return true;
}
int IconList::item_count() const {
    auto* l = as<detail::IconListImpl>(impl_);
    return l ? static_cast<int>(l->items.size()) : 0;
}
std::string IconList::item_title(int index) const {
    auto* l = as<detail::IconListImpl>(impl_);
    if (!l || index < 0 || index >= static_cast<int>(l->items.size())) return {};
    return l->items[index].title;
}
bool IconList::set_item_picture(int index, std::string_view picture_bytes) {
    auto* l = as<detail::IconListImpl>(impl_);
    if (!l || index < 0 || index >= static_cast<int>(l->items.size())) return false;
    l->items[index].picture =
        detail::decode_picture_data(picture_bytes, QSize(l->item_width, l->item_height));
    if (l->widget) l->items[index].picture.show_in(l->viewport());
    l->changed_layout();
    return !l->items[index].picture.empty();
}
bool IconList::item_has_picture(int index) const {
    auto* l = as<detail::IconListImpl>(impl_);
    return l && index >= 0 && index < static_cast<int>(l->items.size()) &&
           !l->items[index].picture.empty();
}
std::string IconList::item_picture_bytes(int index) const {
    auto* l = as<detail::IconListImpl>(impl_);
    if (!l || index < 0 || index >= static_cast<int>(l->items.size())) return {};
    return l->items[index].picture.empty() ? std::string() : l->items[index].picture.bytes;
}
void IconList::ensure_visible(int index) {
    if (auto* l = as<detail::IconListImpl>(impl_)) l->ensure_visible(index);
}

}  // namespace quarvel::ui
