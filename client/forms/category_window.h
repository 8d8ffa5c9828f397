#pragma once
// The category window of the playlist square: 44 category buttons in five groups, opened and
// closed by the category label of the main window. It opens beside the main window's left top
// corner with the current category's button checked and highlighted, and hands a picked
// caption to its owner, which closes it.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/form_window.h"

namespace quarvel {

// What the window tells whoever opened it: the music view, or a test that records it.
class CategoryWindowOwner {
  public:
    virtual ~CategoryWindowOwner() = default;
    // A category button was clicked: its caption.
    virtual void category_picked(const std::string& caption) = 0;
    // The close button was clicked.
    virtual void category_close_clicked() = 0;
    // The window went.
    virtual void category_window_closed() = 0;
};

class CategoryWindow {
  public:
    // Builds the window owned by the window `owner_form` and runs init_category_window; it
    // starts hidden. It tells `owner` of its clicks and its end.
    CategoryWindow(ui::FormWindow& owner_form, std::string_view category,
                   CategoryWindowOwner& owner);
    ~CategoryWindow();
    CategoryWindow(const CategoryWindow&) = delete;
    CategoryWindow& operator=(const CategoryWindow&) = delete;

    ui::FormWindow& form() { return *form_; }
    void show();
    void close();
    bool closed() const { return form_->closed(); }

    // Places the window at the owner's left edge + 120 and top edge + 20, and marks the button
    // of the category.
    void init_category_window(std::string_view category);

  private:
    ui::FormWindow& owner_form_;
    CategoryWindowOwner& owner_;
    std::unique_ptr<ui::FormWindow> form_;
};

}  // namespace quarvel
