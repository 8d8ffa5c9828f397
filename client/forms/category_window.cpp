#include "client/forms/category_window.h"

#include "client/core/music/playlist_categories.h"
#include "client/forms/category_form.h"
#include "client/forms/category_names.h"
#include "client/forms/client_pictures.h"

namespace quarvel {

namespace n = category_names;

namespace {

constexpr ui::Colour kHighlightCaption = 0xffffffff;

}  // namespace

CategoryWindow::CategoryWindow(ui::FormWindow& owner_form, std::string_view category,
                               CategoryWindowOwner& owner)
    : owner_form_(owner_form),
      owner_(owner),
      form_((client_pictures::register_client_pictures(),
             std::make_unique<ui::FormWindow>(category_form()))) {
    form_->set_owner(&owner_form_);
    form_->set_destroy_handler([this] { owner_.category_window_closed(); });
    using ui::EventKind;
    using ui::UiEvent;
    form_->bind(n::kClose, EventKind::Click,
                [this](const UiEvent&) { owner_.category_close_clicked(); });
    for (const CategoryButton& b : kCategoryButtons) {
        form_->bind(b.name, EventKind::Click,
                    [this, caption = std::string(b.caption)](const UiEvent&) {
                        owner_.category_picked(caption);
                    });
    }
    init_category_window(category);
}

CategoryWindow::~CategoryWindow() {
    if (!form_->closed()) {
        form_->set_destroy_handler(nullptr);
        form_->close();
    }
}

void CategoryWindow::show() {
    form_->restore();
}

void CategoryWindow::close() {
    form_->close();
}

void CategoryWindow::init_category_window(std::string_view category) {
    const ui::Point at = owner_form_.position();
    form_->move(at.x + kCategoryWindowOffsetX, at.y + kCategoryWindowOffsetY);
    // A fresh window for every opening: only the current category stands out.
    const int index = category_button_index(category);
    if (index < 0) return;
    ui::SuperButton button = form_->button(kCategoryButtons[static_cast<std::size_t>(index)].name);
    button.set_selection(1);
    button.set_back_colour(kCategoryHighlightColour);
    button.set_caption_colour(kHighlightCaption);
}

}  // namespace quarvel
