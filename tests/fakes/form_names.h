#pragma once
// The check of a real window's declared control names: the names its code uses are exactly the
// rows of its form, the window builds without a report, and a form that lacks one of them is
// stopped at build with that name. For the table-driven window tests of each program, which run
// in the shared test runtime (ui_test_environment.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/form_window.h"
#include "platform/ui/test_hooks.h"
#include "tests/fakes/ui_test_environment.h"

namespace quarvel::testing {

// Reports of unknown control names while it lives, instead of failing the test.
class ControlNameReports {
  public:
    ControlNameReports() {
        ui::test_hooks::set_unknown_control_reporter(
            [this](const std::string& message) { messages.push_back(message); });
    }
    ~ControlNameReports() { fail_test_on_unknown_control(); }
    ControlNameReports(const ControlNameReports&) = delete;
    ControlNameReports& operator=(const ControlNameReports&) = delete;

    std::vector<std::string> messages;
};

inline void expect_declared_names_match_the_form(const ui::FormSpec& spec) {
    SCOPED_TRACE(std::string(spec.title));
    std::set<std::string> declared;
    for (std::string_view name : spec.used_names) {
        EXPECT_TRUE(declared.insert(std::string(name)).second) << "declared twice: " << name;
    }
    std::set<std::string> rows;
    for (const ui::FormRow& row : spec.rows) rows.insert(std::string(row.name));
    EXPECT_EQ(declared, rows);
    {
        ControlNameReports reports;
        ui::FormWindow form(spec);
        EXPECT_EQ(reports.messages, std::vector<std::string>{});
    }
    // The last row of the form gone: the window's build names it.
    ASSERT_FALSE(spec.rows.empty());
    ui::FormSpec lacking = spec;
    lacking.rows = spec.rows.first(spec.rows.size() - 1);
    const std::string gone(spec.rows.back().name);
    ControlNameReports reports;
    ui::FormWindow form(lacking);
    const std::string expected = "control \"" + gone + "\" used by window \"" +
                                 std::string(spec.title) + "\" is not in its form";
    EXPECT_NE(std::find(reports.messages.begin(), reports.messages.end(), expected),
              reports.messages.end())
        << expected;
}

}  // namespace quarvel::testing
