#pragma once
// Where a bench clicks on a program's window: a control's place as the window's form table
// gives it, so a control that moves in the form moves under the bench's clicks too.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/form_table.h"

namespace quarvel::bench {

struct Point {
    int x;
    int y;
};

struct Place {
    int left;
    int top;
    int width;
    int height;
    Point centre() const { return {left + width / 2, top + height / 2}; }
};

// The named control's place in window coordinates. Only a control placed on the window itself
// is found: panels are moved in at start-up and a Tabs page's strip is sized by the skin, so a
// child's form place is not where it shows. Any other name ends the bench with a message, as a
// click there would land on the wrong spot without any error.
inline Place place_of(const ui::FormSpec& form, std::string_view name) {
    for (const ui::FormRow& row : form.rows) {
        if (row.name == name && row.parent.empty())
            return {row.left, row.top, row.width, row.height};
    }
    std::fprintf(stderr, "the form %s has no control %s on its window to click on\n",
                 std::string(form.title).c_str(), std::string(name).c_str());
    std::exit(2);
}

inline Point centre_of(const ui::FormSpec& form, std::string_view name) {
    return place_of(form, name).centre();
}

}  // namespace quarvel::bench
