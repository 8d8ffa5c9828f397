#pragma once
// The form data of the client's main window: every control with its kind, parent, place, size
// and starting state. The three panels and the notice template lie outside the 800-wide window
// in the form; start-up moves the panels in, and notices are copies of the template.

#include <array>
#include <string_view>

#include "platform/ui/form_table.h"

namespace quarvel {

const ui::FormSpec& client_main_form();

// Working places of the three panels, where start-up moves them.
struct PanelPlace {
    std::string_view name;
    int left;
    int top;
};
const std::array<PanelPlace, 3>& client_panel_places();

}  // namespace quarvel
