// Every window of the client declares the control names its code uses, and each builds under
// the check of those names against its form.
#include <gtest/gtest.h>

#include "client/forms/category_form.h"
#include "client/forms/client_main_form.h"
#include "client/forms/client_pictures.h"
#include "client/forms/profile_form.h"
#include "tests/fakes/form_names.h"
#include "toolkit/update/update_window_form.h"

namespace quarvel {
namespace {

TEST(ClientFormNames, EveryWindowDeclaresExactlyTheNamesOfItsFormAndBuildsUnderTheCheck) {
    const ui::FormSpec forms[] = {client_main_form(), category_form(), profile_form(),
                                  update_window_form(client_pictures::kAppIcon, ui::Theme::Dark)};
    for (const ui::FormSpec& spec : forms) testing::expect_declared_names_match_the_form(spec);
}

}  // namespace
}  // namespace quarvel
