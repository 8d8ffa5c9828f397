#pragma once
// Pop-up menus: items with two text colours and an optional picture, one command
// routine per menu that is called with code 650 and the chosen item's id. Item ids
// are unique in the program, so one routine can serve several menus.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/ui_types.h"

namespace quarvel::ui {

class FormWindow;
namespace detail {
class PopupMenuImpl;
}

class PopupMenu {
  public:
    explicit PopupMenu(int opacity = 255, Theme theme = Theme::Light);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Adds an item at the end; returns its id.
    int insert_item(std::string_view text, int width = 120, int height = 28,
                    Colour text_colour = 0xff3b3b3b, Colour grey_colour = 0xff808080);
    int item_count() const;
    int item_id(int index) const;  // -1 when out of range
    std::string item_text(int id) const;
    // A registered picture shown before the item's text ("" for none).
    void set_item_picture(int id, std::string_view picture);
    std::string item_picture(int id) const;
    void set_command_routine(UiHandler routine);

    // Pops up at screen coordinates; the routine runs once an item is chosen.
    void popup(Point screen, FormWindow* owner = nullptr);
    bool showing() const;

  private:
    std::unique_ptr<detail::PopupMenuImpl> impl_;
};

}  // namespace quarvel::ui
