// Song details from the music web service's song-detail answer.
#include "toolkit/music/song_detail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/fake_http_server.h"
#include "toolkit/json/json_document.h"
#include "toolkit/json/json_parser.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {
namespace {

// Builds a one-song answer with a fixed id, name, album and picture, and splices in the artists
// array raw so that cases differ only in their artists.
std::string answer_with_artists(const std::string& artists_json) {
    return R"({"songs":[{"id":1901371647,"name":"孤勇者","ar":)" + artists_json +
           R"(,"al":{"name":"英雄联盟","picUrl":"http://p1.example/a.jpg"}}],"code":200})";
}

// The expected record lists id, name, artists, album name and picture address, then an optional
// length in milliseconds that defaults to 0.
struct ReadCase {
    const char* what;
    std::string answer;
    SongDetail expected;
};

TEST(SongDetail, ReadsEveryFieldOfTheAnswer) {
    const std::string smile = "\xF0\x9F\x98\x80";  // outside GBK
    // Several artists are joined with two blanks after each, and a character GBK cannot hold
    // becomes "?". A lone artist skips both steps and keeps every byte. A parsed answer without
    // songs clears every field, and a "dt" that is not a non-negative whole number gives length 0.
    const std::vector<ReadCase> cases = {
        {"one artist keeps the name exactly",
         answer_with_artists(R"([{"name":"陈奕迅"}])"),
         {"1901371647", "孤勇者", "陈奕迅", "英雄联盟", "http://p1.example/a.jpg"}},
        {"several artists each get two blanks, the last too",
         answer_with_artists(R"([{"name":"A"},{"name":"B"},{"name":"C"}])"),
         {"1901371647", "孤勇者", "A  B  C  ", "英雄联盟", "http://p1.example/a.jpg"}},
        {"with several artists a character GBK cannot hold becomes ?",
         answer_with_artists(R"([{"name":"x)" + smile + R"("},{"name":"y"}])"),
         {"1901371647", "孤勇者", "x?  y  ", "英雄联盟", "http://p1.example/a.jpg"}},
        {"a lone artist keeps every character",
         answer_with_artists(R"([{"name":"x)" + smile + R"("}])"),
         {"1901371647", "孤勇者", "x" + smile, "英雄联盟", "http://p1.example/a.jpg"}},
        {"no artists array leaves only the artists empty",
         R"({"songs":[{"id":7,"name":"n","al":{"name":"a","picUrl":"u"}}]})",
         {"7", "n", "", "a", "u"}},
        {"an answer without songs empties every field", R"({"code":404})", {}},
        {"an empty songs array empties every field", R"({"songs":[]})", {}},
        {"the length comes in milliseconds",
         R"({"songs":[{"id":7,"name":"n","al":{"name":"a","picUrl":"u"},"dt":215093}]})",
         {"7", "n", "", "a", "u", 215093}},
        {"a length that is no whole number of milliseconds is none",
         R"({"songs":[{"id":7,"dt":"soon"}]})",
         {"7", "", "", "", "", 0}},
        {"a negative length is none", R"({"songs":[{"id":7,"dt":-1}]})", {"7", "", "", "", "", 0}},
        {"a fractional length is none",
         R"({"songs":[{"id":7,"dt":2.5}]})",
         {"7", "", "", "", "", 0}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field starts as "old" with length 1, so the checks show that a parsed answer
        // overwrites them all, even with empty or missing values.
        SongDetail detail{"old", "old", "old", "old", "old", 1};
        JsonDocument document;
        // Reading reports success for any text that parses as JSON, even {"code":404}.
        ASSERT_TRUE(read_song_detail(detail, document, c.answer));
        EXPECT_EQ(detail.length_ms, c.expected.length_ms);
        EXPECT_EQ(detail.id, c.expected.id);
        EXPECT_EQ(detail.name, c.expected.name);
        EXPECT_EQ(detail.artists, c.expected.artists);
        EXPECT_EQ(detail.album_name, c.expected.album_name);
        EXPECT_EQ(detail.picture_url, c.expected.picture_url);
    }
}

TEST(SongDetail, AnAnswerThatIsNotJsonLeavesTheRecordAsItWas) {
    for (const std::string& answer :
         {std::string(), std::string("<html>busy</html>"), std::string("{\"songs\":[")}) {
        SCOPED_TRACE(answer);
        SongDetail detail{"1", "before", "a", "b", "c"};
        JsonDocument document;
        // Text that does not parse returns false and leaves the record as it was. A parsed answer
        // without songs, by contrast, clears the record.
        EXPECT_FALSE(read_song_detail(detail, document, answer));
        EXPECT_EQ(detail.name, "before");
        EXPECT_EQ(detail.id, "1");
    }
}

// A decimal id goes in unchanged, and anything else is encoded. Here "&", "=", "#" and "/" are
// escaped, "." is kept and a space becomes "+".
TEST(SongDetail, UrlKeepsDecimalIdsAndEncodesEverythingElse) {
    EXPECT_EQ(song_detail_url("http://127.0.0.1:3000", "1901371647"),
              "http://127.0.0.1:3000/song/detail?ids=1901371647");
    EXPECT_EQ(song_detail_url("http://h:1", "1&limit=9#x"),
              "http://h:1/song/detail?ids=1%26limit%3D9%23x");
    EXPECT_EQ(song_detail_url("http://h:1", "../a b"), "http://h:1/song/detail?ids=..%2Fa+b");
}

TEST(SongDetail, FetchAsksTheServiceAndFillsTheRecord) {
    fakes::FakeHttpServer service;
    ASSERT_TRUE(service.ok());
    service.serve("/song/detail",
                  fakes::FakeResponse::text(answer_with_artists(R"([{"name":"A"},{"name":"B"}])"),
                                            "application/json"));
    SongDetail detail;
    JsonDocument document;
    // Fetching sends one GET with ids in the query and reads the answer into the record.
    ASSERT_TRUE(fetch_song_detail(detail, document, service.base_url(), "1901371647"));
    EXPECT_EQ(service.last_request().method, "GET");
    EXPECT_EQ(service.last_request().query_value("ids"), "1901371647");
    EXPECT_EQ(detail.name, "孤勇者");
    EXPECT_EQ(detail.artists, "A  B  ");
}

TEST(SongDetail, FetchWithoutAnAnswerReportsFailureAndKeepsTheRecord) {
    std::string base_url;
    {
        // The server stops at the end of this block, so its address no longer answers.
        fakes::FakeHttpServer gone;  // a port that nobody listens on once it stops
        base_url = gone.base_url();
    }
    SongDetail detail{"1", "previous song", "", "", ""};
    JsonDocument document;
    EXPECT_FALSE(fetch_song_detail(detail, document, base_url, "2"));
    EXPECT_EQ(detail.name, "previous song");

    fakes::FakeHttpServer service;
    service.serve("/song/detail", fakes::FakeResponse::status_only(502));
    // A 502 with no body also returns false and keeps the previous name.
    EXPECT_FALSE(fetch_song_detail(detail, document, service.base_url(), "2"));
    EXPECT_EQ(detail.name, "previous song");
}

// An answer longer than kMaxMusicAnswerBytes counts as none whatever marks its end:
// Content-Length, a closed connection or chunks. So does JSON nested past kJsonNestingMax.
TEST(SongDetail, AnAnswerBeyondTheBoundOrNestedBeyondTheParsersIsNoAnswer) {
    const std::string good = answer_with_artists(R"([{"name":"A"}])");
    // padded(size) appends blanks so the answer is exactly size bytes long; size must be at least
    // good.size().
    auto padded = [&](std::size_t size) { return good + std::string(size - good.size(), ' '); };
    // Nested far deeper than the parser goes, yet well within the size bound.
    const std::size_t depth = kJsonNestingMax * 4;
    // The text is 2 * depth brackets plus 10 characters, asserted below the size bound so that
    // only its depth can reject it.
    const std::string nested =
        R"({"songs":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    ASSERT_LT(nested.size(), kMaxMusicAnswerBytes);
    struct Case {
        const char* what;
        fakes::FakeResponse answer;
        bool fetched;
    };
    // 16u << 20 is 16 MiB, sent with no length, so reading stops only at the bound or when the
    // connection closes.
    fakes::FakeResponse endless = fakes::FakeResponse::text(padded(16u << 20));
    endless.no_content_length = true;  // the body ends only when the connection does
    fakes::FakeResponse chunked = fakes::FakeResponse::text(padded(16u << 20));
    chunked.chunked = true;
    // The same 16 MiB arrives in 64 KiB chunks.
    chunked.piece_size = 64 * 1024;
    const Case cases[] = {
        {"at the bound", fakes::FakeResponse::text(padded(kMaxMusicAnswerBytes)), true},
        {"one byte beyond", fakes::FakeResponse::text(padded(kMaxMusicAnswerBytes + 1)), false},
        {"sixteen megabytes without a length", endless, false},
        {"sixteen megabytes in chunks", chunked, false},
        {"nested deeper than the parser goes", fakes::FakeResponse::text(nested), false},
    };
    for (const Case& c : cases) {
        fakes::FakeHttpServer service;
        service.serve("/song/detail", c.answer);
        SongDetail detail{"1", "previous song", "", "", ""};
        JsonDocument document;
        EXPECT_EQ(fetch_song_detail(detail, document, service.base_url(), "2"), c.fetched)
            << c.what;
        // The name changes to the answer's only when the fetch succeeds; otherwise the previous
        // name stays.
        EXPECT_EQ(detail.name, c.fetched ? "孤勇者" : "previous song") << c.what;
    }
}

}  // namespace
}  // namespace quarvel
