#pragma once
// The category window of the playlist square: 44 category buttons in five groups, opened and
// closed by the category label of the main window. It opens beside the main window's left top
// corner with the current category's button checked and highlighted, and hands a picked
// caption to its owner, which closes it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/form_window.h"

namespace quarvel {

class CategoryWindow {
  public:
    struct Handlers {
        std::function<void(const std::string& caption)> pick = {};  // a category button
        std::function<void()> close = {};                           // the close button
        std::function<void()> closed = {};                          // the window went
    };

    // Builds the window owned by `owner` and runs init_category_window; it starts hidden.
    CategoryWindow(ui::FormWindow& owner, std::string_view category, Handlers handlers);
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
    ui::FormWindow& owner_;
    Handlers handlers_;
    std::unique_ptr<ui::FormWindow> form_;
};

}  // namespace quarvel
