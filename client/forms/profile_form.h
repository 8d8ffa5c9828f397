#pragma once
// The form data of the avatar and nickname window.

#include "platform/ui/form_table.h"

namespace quarvel {

const ui::FormSpec& profile_form();

}  // namespace quarvel
