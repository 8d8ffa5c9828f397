// Every window of the server declares the control names its code uses, and each builds under
// the check of those names against its form.
#include <gtest/gtest.h>

#include "server/forms/server_login_form.h"
#include "server/forms/server_main_form.h"
#include "server/forms/server_pictures.h"
#include "tests/fakes/form_names.h"
#include "toolkit/update/update_window_form.h"

namespace quarvel {
namespace {

TEST(ServerFormNames, EveryWindowDeclaresExactlyTheNamesOfItsFormAndBuildsUnderTheCheck) {
    const ui::FormSpec forms[] = {server_main_form(), server_login_form(),
                                  update_window_form(server_pictures::kAppIcon)};
    for (const ui::FormSpec& spec : forms) testing::expect_declared_names_match_the_form(spec);
}

}  // namespace
}  // namespace quarvel
