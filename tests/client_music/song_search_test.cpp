// Song search against the fake music service: the request, the rows, paging, the default word
// and the search box's small rules.
#include "client/core/music/song_search.h"

#include <gtest/gtest.h>

#include "tests/client_music/music_test_support.h"
#include "tests/fakes/raw_socket.h"
#include "toolkit/music/music_calls.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {
namespace {

using fakes::FakePlaylist;
using fakes::FakeSong;
using fakes::PathFault;
using music_test::MusicFixture;

class SongSearchTest : public ::testing::Test, public MusicFixture {
  protected:
    // Starts a search and waits until searching() is false. A false return means it never settled,
    // and the callers' ASSERTs then stop the test.
    bool search_first(const std::string& keyword) {
        search.search_first_page(keyword);
        return settle([&] { return !search.searching(); });
    }
    bool search_next(const std::string& keyword) {
        search.search_next_page(keyword);
        return settle([&] { return !search.searching(); });
    }

    // Base classes are built before this member, so the fixture's view, workers and service
    // already exist when SongSearch takes them.
    SongSearch search{view, workers, service.base_url()};
};

// The keyword is percent-encoded as UTF-8 bytes, so each of 晴天's two characters gives three
// escapes, and a space becomes "+". "&" and "=" are escaped so a keyword cannot add query fields.
// Offset is the page number itself, not page times limit.
TEST(SearchRequest, TheKeywordIsPercentEncodedAsUtf8AndTheOffsetIsThePage) {
    struct Case {
        const char* keyword;
        int page;
        const char* expected;
    };
    const Case cases[] = {
        {"晴天", 0, "/search?keywords=%E6%99%B4%E5%A4%A9&limit=50&offset=0"},
        {"a b", 1, "/search?keywords=a+b&limit=50&offset=1"},
        {"x&limit=1", 2, "/search?keywords=x%26limit%3D1&limit=50&offset=2"},
        {"keep-_.'()*", 0, "/search?keywords=keep-_.'()*&limit=50&offset=0"},
        {"", 0, "/search?keywords=&limit=50&offset=0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search_url("http://h:3000", c.keyword, 50, c.page),
                  std::string("http://h:3000") + c.expected)
            << c.keyword;
    }
}

// Paging shows exactly when the row count reaches the limit of 50. Found 51 therefore behaves like
// 50, and 0 gives no rows and no paging.
TEST_F(SongSearchTest, PagingShowsForAFullPageOnly) {
    struct Case {
        int found;
        std::size_t rows;
        bool paging;
    };
    // Below, equal to and above the page size: the service never gives more than the limit.
    const Case cases[] = {{49, 49, false}, {50, 50, true}, {51, 50, true}, {0, 0, false}};
    // Moves past each batch so the four keywords' songs never share an id.
    long long next_id = 1;
    for (const Case& c : cases) {
        const std::string keyword = "词" + std::to_string(c.found);
        service.set_search_results(keyword, service.add_numbered_songs(next_id, c.found, "歌"));
        next_id += c.found;
        ASSERT_TRUE(search_first(keyword));
        EXPECT_EQ(search.rows().size(), c.rows) << c.found;
        EXPECT_EQ(search.paging_shown(), c.paging) << c.found;
        EXPECT_EQ(search.page(), 0);
        if (!search.rows().empty()) {
            EXPECT_EQ(search.rows().front().number, "1");
            EXPECT_EQ(search.rows().back().number, std::to_string(c.rows));
        }
    }
    const auto requests = service.requests("/search");
    ASSERT_EQ(requests.size(), 4u);
    for (const auto& request : requests) {
        EXPECT_EQ(request.query_value("limit"), "50");
        EXPECT_EQ(request.query_value("offset"), "0");
    }
}

// With 80 songs the second page holds the last 30. Numbering goes on at 51, the first id is 5000 +
// 50 = 5050, and 30 rows, fewer than 50, hide the paging.
TEST_F(SongSearchTest, TheNextPageAsksOffsetOneAndNumbersOnFrom51) {
    service.set_search_results("晴天", service.add_numbered_songs(5000, 80, "晴天"));
    ASSERT_TRUE(search_first("晴天"));
    ASSERT_TRUE(search.paging_shown());
    ASSERT_TRUE(search_next("晴天"));
    EXPECT_EQ(search.page(), 1);
    EXPECT_EQ(service.requests("/search").back().query_value("offset"), "1");
    ASSERT_EQ(search.rows().size(), 30u);
    EXPECT_EQ(search.rows().front().number, "51");
    EXPECT_EQ(search.rows().front().name, "晴天 51");
    EXPECT_EQ(search.rows().front().id, "5050");
    EXPECT_FALSE(search.paging_shown());
    // 首页 goes back to page 0.
    ASSERT_TRUE(search_first("晴天"));
    EXPECT_EQ(search.page(), 0);
    EXPECT_EQ(search.rows().front().number, "1");
}

TEST_F(SongSearchTest, RowsHoldNameArtistsAlbumAndTheIdForTheHiddenColumn) {
    service.add_song(
        {.id = "101", .name = "三人行", .artists = {"甲", "乙", "丙"}, .album = "合辑"});
    service.add_song({.id = "102", .name = "独唱", .artists = {"周杰伦"}, .album = "叶惠美"});
    service.add_song({.id = "103", .name = "无名", .artists = {}, .album = ""});
    service.add_song(
        {.id = "104", .name = "Quote \"and\" \\ slash", .artists = {"A/B"}, .album = "x"});
    service.set_search_results("mix", {"101", "102", "103", "104"});
    ASSERT_TRUE(search_first("mix"));
    ASSERT_EQ(search.rows().size(), 4u);
    // Several artists each get two trailing spaces, a single artist gets none, and no artists give
    // an empty cell. An empty album stays empty.
    EXPECT_EQ(search.rows()[0], (SongRow{"1", "三人行", "甲  乙  丙  ", "合辑", "101"}));
    EXPECT_EQ(search.rows()[1], (SongRow{"2", "独唱", "周杰伦", "叶惠美", "102"}));
    EXPECT_EQ(search.rows()[2], (SongRow{"3", "无名", "", "", "103"}));
    // A name with quotes and a backslash comes back unchanged.
    EXPECT_EQ(search.rows()[3].name, "Quote \"and\" \\ slash");
    // song_row_cell reads a row by column index, including the hidden id column.
    EXPECT_EQ(song_row_cell(search.rows()[0], kSongColumnId), "101");
    EXPECT_EQ(song_row_cell(search.rows()[0], kSongColumnArtists), "甲  乙  丙  ");
    EXPECT_FALSE(search.hint_shown());
}

// Each fault hits a next-page request after a full first page. The rows empty, but paging keeps
// what the last good answer set. Each of the three attempts still advances the page, so it goes
// from 0 to 3.
TEST_F(SongSearchTest, AFailedAnswerLeavesTheListEmptyAndThePagingAsItWas) {
    service.set_search_results("满", service.add_numbered_songs(1, 50, "满"));
    ASSERT_TRUE(search_first("满"));
    ASSERT_TRUE(search.paging_shown());
    for (PathFault fault : {PathFault::NotJson, PathFault::ServerError, PathFault::Drop}) {
        service.set_fault("/search", fault);
        ASSERT_TRUE(search_next("满"));
        EXPECT_TRUE(search.rows().empty());
        EXPECT_TRUE(search.paging_shown());
        // Only a service that gave no answer at all is reported as out of reach.
        EXPECT_EQ(view.unreachable.size(), fault == PathFault::Drop ? 1u : 0u);
    }
    EXPECT_EQ(view.unreachable, (std::vector<std::string>{service.base_url()}));
    // The page is not put back after a failure.
    EXPECT_EQ(search.page(), 3);
}

TEST_F(SongSearchTest, TheHintStaysUntilAnAnswerParses) {
    EXPECT_TRUE(search.hint_shown());
    service.set_fault("/search", PathFault::NotJson);
    ASSERT_TRUE(search_first("x"));
    EXPECT_TRUE(search.hint_shown());
    service.set_fault("/search", PathFault::None);
    // An answer without songs parses: no rows, the hint goes, paging hides.
    ASSERT_TRUE(search_first("nothing"));
    EXPECT_TRUE(search.rows().empty());
    EXPECT_FALSE(search.hint_shown());
    EXPECT_FALSE(search.paging_shown());
}

TEST_F(SongSearchTest, AnAnswerOvertakenByANewerSearchIsDropped) {
    service.set_search_results("旧", service.add_numbered_songs(1, 3, "旧"));
    service.set_search_results("新", service.add_numbered_songs(100, 2, "新"));
    // The old answer comes late, after the new one is shown.
    service.delay("/search", std::chrono::milliseconds(300), query_value("旧"));
    // Only the request whose query holds 旧 is delayed, so its answer arrives 300 ms after the
    // newer one. Both requests reach the service, yet the rows shown are the newer search's.
    search.search_first_page("旧");
    search.search_first_page("新");
    ASSERT_TRUE(drain());
    ASSERT_EQ(service.requests("/search").size(), 2u);
    ASSERT_EQ(search.rows().size(), 2u);
    EXPECT_EQ(search.rows()[0].name, "新 1");
    EXPECT_FALSE(search.searching());
}

TEST_F(SongSearchTest, TheDefaultWordIsCutFromItsAnswerAndEmptyOnFailure) {
    service.set_default_word("稻香");
    search.fetch_default_word();
    ASSERT_TRUE(settle([&] { return view.was_told("default_word"); }));
    EXPECT_EQ(search.default_word(), "稻香");

    EXPECT_TRUE(view.unreachable.empty());

    // Clears the first fetch's notification so that the wait below passes only on the second one.
    view.changes.clear();
    service.set_fault("/search/default", PathFault::Drop);
    search.fetch_default_word();
    ASSERT_TRUE(settle([&] { return view.was_told("default_word"); }));
    // A dropped answer gives an empty word and, unlike the successful fetch, one unreachable
    // report.
    EXPECT_EQ(search.default_word(), "");
    EXPECT_EQ(view.unreachable.size(), 1u) << "an empty word from nowhere is said to be that";
}

TEST_F(SongSearchTest, ASearchWhereNoServiceListensSaysSoAndStillLooksEmpty) {
    // closed_port gives a port with nothing listening. The connection fails, the list stays as a
    // failure leaves it, and the base URL is reported.
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::closed_port());
    search.set_base_url(nowhere);
    ASSERT_TRUE(search_first("晴天"));
    EXPECT_TRUE(search.rows().empty());
    EXPECT_TRUE(search.hint_shown()) << "the list looks as the failure always left it";
    EXPECT_EQ(view.unreachable, (std::vector<std::string>{nowhere}));
}

TEST(SearchAnswers, CutByPositionLikeTheServiceWritesThem) {
    // The word is read only when realkeyword comes first in data. The same field after searchType
    // gives "", and so does empty text.
    EXPECT_EQ(read_default_search_word(R"({"data":{"realkeyword":"七里香","searchType":1}})"),
              "七里香");
    EXPECT_EQ(read_default_search_word(R"({"data":{"searchType":1,"realkeyword":"x"}})"), "");
    EXPECT_EQ(read_default_search_word(""), "");
}

TEST(SearchBox, EnterReleasedOverTextSearches) {
    // Each argument alone can stop the search: empty text, event 256 or key 32 each give false.
    EXPECT_TRUE(search_on_key(257, 13, "晴天"));
    EXPECT_FALSE(search_on_key(257, 13, ""));
    EXPECT_FALSE(search_on_key(256, 13, "晴天"));  // key down alone
    EXPECT_FALSE(search_on_key(257, 32, "晴天"));
}

TEST(SearchBox, LeavingTheBoxEmptyBringsItsTextBack) {
    // focus_gained returns "" to clear the box. focus_lost returns the kept text when the box was
    // left empty, and otherwise the typed text, which then becomes the new kept text.
    SearchBoxPlaceholder box;
    EXPECT_EQ(box.focus_gained("默认词"), "");
    EXPECT_EQ(box.focus_lost(""), "默认词");
    // A typed word stays; the next focus keeps it in turn.
    EXPECT_EQ(box.focus_gained("默认词"), "");
    EXPECT_EQ(box.focus_lost("稻香"), "稻香");
    EXPECT_EQ(box.focus_gained("稻香"), "");
    EXPECT_EQ(box.kept_text(), "稻香");
}

// The default word comes some time after the page opened. Each case: what the listener did
// in the box meanwhile, what the box shows when the word comes, and after leaving the box.
TEST(SearchBox, ALateDefaultWordNeverReplacesOrJoinsWhatTheListenerTyped) {
    struct Case {
        const char* what;
        bool click_in;      // the listener clicked into the box before the word came
        const char* typed;  // then typed this ("" nothing)
        bool left_before;   // and left the box before the word came
        const char* box_on_arrival;
        const char* box_after_leaving;
    };
    const Case cases[] = {
        {"untouched", false, "", false, "默认词", "默认词"},
        {"clicked in, nothing typed", true, "", false, "", "默认词"},
        {"clicked in, typing", true, "abc", false, "abc", "abc"},
        {"typed and left", true, "abc", true, "abc", "abc"},
        {"clicked in and out again", true, "", true, "默认词", "默认词"},
    };
    for (const Case& c : cases) {
        SearchBoxPlaceholder box;
        // The box starts with the last visit's word when the default word is asked for.
        std::string shown = "晴天";  // the word of the last visit
        box.default_word_asked(shown);
        if (c.click_in) {
            shown = box.focus_gained(shown);
            shown = c.typed;
            if (c.left_before) shown = box.focus_lost(shown);
        }
        // Returns what the box should show. The word replaces an untouched box, or one that was
        // left empty and got its text back. A focused box or one holding typed text keeps what it
        // shows.
        shown = box.default_word_arrived("默认词", shown);
        EXPECT_EQ(shown, c.box_on_arrival) << c.what;
        // Only a box that still has focus is left here, so the final check is what the listener
        // sees after leaving, in every case.
        if (box.focused()) shown = box.focus_lost(shown);
        EXPECT_EQ(shown, c.box_after_leaving) << c.what;
    }
}

}  // namespace
}  // namespace quarvel
