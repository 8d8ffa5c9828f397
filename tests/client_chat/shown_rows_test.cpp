// The row edits a whole list turns into: what the drawer's lists redraw when the server sends
// its list again after a join, a leave, a rename, a request or a song.

#include "client/core/link/shown_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvel {
namespace {

using Names = std::vector<std::string>;

// Keeps the rows on show as a list control would, and the edits as they came.
struct ShownList {
    Names rows;
    Names edits;
    void added(int row, const std::string& name) {
        rows.insert(rows.begin() + row, name);
        edits.push_back("+" + std::to_string(row) + " " + name);
    }
    void removed(int row) {
        rows.erase(rows.begin() + row);
        edits.push_back("-" + std::to_string(row));
    }
    void changed(int row, const std::string& name) {
        rows[static_cast<std::size_t>(row)] = name;
        edits.push_back("=" + std::to_string(row) + " " + name);
    }
    void cleared() {
        rows.clear();
        edits.push_back("clear");
    }
};

Names numbered(int count, const std::string& prefix = "u") {
    Names names;
    for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

Names with(Names names, std::size_t at, const std::string& name) {
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), name);
    return names;
}

Names without(Names names, std::size_t at) {
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
    return names;
}

TEST(ShownRows, AListSentWholeRedrawsOnlyTheRowsThatChanged) {
    const Names four = {"a", "b", "c", "d"};
    const Names thousand = numbered(1000);
    const Names many = numbered(1500);
    struct Case {
        const char* name;
        Names before;
        Names after;
        std::size_t shown;
        Names edits;
    };
    const Case cases[] = {
        {"the first list", {}, {"a", "b"}, 10, {"+0 a", "+1 b"}},
        {"the same list again", four, four, 10, {}},
        {"a join on top", four, {"x", "a", "b", "c", "d"}, 10, {"+0 x"}},
        {"a join at the bottom", four, {"a", "b", "c", "d", "x"}, 10, {"+4 x"}},
        {"a leave in the middle", four, {"a", "c", "d"}, 10, {"-1"}},
        {"a rename", four, {"a", "B", "c", "d"}, 10, {"=1 B"}},
        {"two names that swap places", four, {"a", "c", "b", "d"}, 10, {"=1 c", "=2 b"}},
        {"everyone gone", four, {}, 10, {"clear"}},
        {"a join among 1,000", thousand, with(thousand, 0, "x"), 1000, {"+0 x", "-1000"}},
        {"a leave among 1,000", thousand, without(thousand, 500), 1000, {"-500"}},
        // Past the rows on show: a join on top pushes the bottom row out, a leave pulls the
        // next one in, and what happens below them shows nothing.
        {"a join on top of a list too long to show",
         many,
         with(many, 0, "x"),
         1000,
         {"+0 x", "-1000"}},
        {"a leave from a list too long to show",
         many,
         without(many, 3),
         1000,
         {"-3", "+999 u1000"}},
        {"a leave below the rows on show", many, without(many, 1200), 1000, {}},
        {"a list shorter than the rows on show",
         many,
         numbered(2),
         1000,
         {"clear", "+0 u0", "+1 u1"}},
        // A list mostly new is shown again from the top rather than edited row by row.
        {"a list all new", four, numbered(40, "n"), 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownList list;
        list.rows.assign(c.before.begin(), c.before.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                                  c.before.size(), c.shown)));
        show_row_edits(c.before, c.after, c.shown, list);
        const Names expected(
            c.after.begin(),
            c.after.begin() + static_cast<std::ptrdiff_t>(std::min(c.after.size(), c.shown)));
        EXPECT_EQ(list.rows, expected);
        if (std::string(c.name) == "a list all new") {
            ASSERT_FALSE(list.edits.empty());
            EXPECT_EQ(list.edits.front(), "clear");
            EXPECT_EQ(list.edits.size(), 11u);
        } else {
            EXPECT_EQ(list.edits, c.edits);
        }
    }
}

}  // namespace
}  // namespace quarvel
