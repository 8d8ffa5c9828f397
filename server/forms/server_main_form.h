#pragma once
// The form data of the server's main window: every control with its kind, parent, place, size
// and starting state. Panels lie outside the window in the form and are moved in at start-up.

#include "platform/ui/form_table.h"

namespace quarvel {

const ui::FormSpec& server_main_form();

}  // namespace quarvel
