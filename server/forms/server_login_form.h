#pragma once
// The form table of the account login window.

#include "platform/ui/form_table.h"

namespace quarvel {

const ui::FormSpec& server_login_form();

// The width the window takes when it is created: the login form alone shows, and the profile
// group lies beyond the edge until a login moves it in.
inline constexpr int kLoginWindowWidth = 332;

}  // namespace quarvel
