#pragma once
// The form data of the category window: its close button, the five group pictures and the 44
// category buttons, built from the music core's table of categories.

#include "platform/ui/form_table.h"

namespace quarvel {

const ui::FormSpec& category_form();

}  // namespace quarvel
