// The music web-service calls against a local fake of the service: the addresses they ask
// for, what they read out of the answers, and what they give back when the service fails.
#include "toolkit/music/music_calls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/fakes/fake_music_service.h"
#include "toolkit/music/music_answer.h"
#include "toolkit/music/music_paths.h"

namespace quarvel {
namespace {

using fakes::FakeComment;
using fakes::FakeMusicService;
using fakes::FakeResponse;
using fakes::FakeSong;
using Names = std::vector<std::string>;

// Each test gets a fresh fake service and a call context aimed at it. The fake records every
// request, so tests can check the method, query and body that each call sent.
class MusicCallsTest : public ::testing::Test {
  protected:
    // The base address is set before any test body runs, so every call made through context_
    // reaches this fixture's fake.
    MusicCallsTest() { context_.base_url = music_.base_url(); }

    FakeMusicService music_;
    // The cookie stays empty unless a test sets it, so by default the stream and radio queries
    // carry no cookie parameter.
    MusicCallContext context_;
};

// Letters, digits and -_.!~*'() pass unchanged, and every other byte becomes %XX in upper-case
// hex. Each byte of a multi-byte UTF-8 character is encoded separately, as the three escapes for
// "中" show. A space becomes %20 here, unlike the "+" that song_detail_url writes.
TEST(EncodeUriComponentTest, KeepsTheUnreservedCharactersAndEncodesEveryOtherByte) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    const Case cases[] = {
        {"MUSIC_U=abc123", "MUSIC_U%3Dabc123"},
        {"a b;c&d", "a%20b%3Bc%26d"},
        {"-_.!~*'()", "-_.!~*'()"},
        {"中", "%E4%B8%AD"},
        {"/?#+", "%2F%3F%23%2B"},
    };
    for (const Case& c : cases) EXPECT_EQ(encode_uri_component(c.text), c.encoded) << c.text;
}

// ---- Answers beyond the bound -----------------------------------------------------------------

TEST_F(MusicCallsTest, EveryCallTakesAnAnswerUpToTheBoundAndNothingBeyond) {
    // The song carries everything the six calls read: a picture, an audio stream, a lyric, and one
    // hot and one floor comment. So each call has something to return while its answer fits.
    music_.add_song({.id = "7",
                     .name = "Seven",
                     .artists = {"A"},
                     .mp3 = "ID3-bytes",
                     .picture = "PNG-bytes",
                     .lyric = "[00:01.00]line",
                     .hot_comments = {{"ann", "http://a/1.jpg", "nice", "5"}},
                     .floor_comments = {{"bob", "http://a/2.jpg", "+1", "6"}}});
    // The song must be in the radio list, because the /personal_fm case counts only a non-empty
    // pool as answered.
    music_.set_radio_list({"7"});
    struct Case {
        const char* path;
        // Each case pairs a path with a call that reports whether it got a usable result, so the
        // loop can pad one path at a time while the others stay plain.
        std::function<bool()> answered;
    };
    const Case cases[] = {
        {"/song/detail", [&] { return !get_song_picture(context_, "7").empty(); }},
        {"/song/url", [&] { return !get_song_stream_url(context_, "7", "320000").empty(); }},
        {"/lyric", [&] { return !get_lyrics(context_, "7").empty(); }},
        {"/comment/music", [&] { return get_hot_comments(context_, "7").has_comment(); }},
        {"/comment/floor", [&] { return get_floor_comments(context_, "5", "7").has_comment(); }},
        {"/personal_fm", [&] { return !fetch_personal_fm(context_).empty(); }},
    };
    for (const Case& c : cases) {
        // An answer padded to exactly kMaxMusicAnswerBytes must still be read, and one byte more
        // must make the same call return its empty result.
        music_.pad(c.path, kMaxMusicAnswerBytes);
        EXPECT_TRUE(c.answered()) << c.path << " at the bound";
        music_.pad(c.path, kMaxMusicAnswerBytes + 1);
        EXPECT_FALSE(c.answered()) << c.path << " beyond the bound";
        // Padding goes back to 0 so that later cases, and the other calls sharing this fake, get
        // unpadded answers.
        music_.pad(c.path, 0);
    }
}

// ---- Stream address and the account's cookie -----------------------------------------------

TEST_F(MusicCallsTest, TheStreamAddressIsPostedAndReadFromTheFirstDataEntry) {
    music_.add_song({.id = "7", .name = "Seven", .artists = {"A"}, .mp3 = "ID3-bytes"});
    // The call returns the fake's audio address for song 7, taken from the first data entry.
    EXPECT_EQ(get_song_stream_url(context_, "7", "320000"), music_.audio_url("7"));
    // Exactly one request is recorded: a POST with an empty body, so every parameter travels in
    // the query.
    const auto asked = music_.requests("/song/url");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "POST");
    EXPECT_TRUE(asked[0].body.empty());
    // rfind(prefix, 0) == 0 checks that the query begins with the prefix: id, then br, then
    // timestamp. The timestamp value changes from run to run, so only its length of at least 13 is
    // checked.
    EXPECT_EQ(asked[0].query.rfind("id=7&br=320000&timestamp=", 0), 0u) << asked[0].query;
    EXPECT_GE(asked[0].query_value("timestamp").size(), 13u);
}

TEST_F(MusicCallsTest, ASongWithoutAnAddressGivesTheEmptyText) {
    music_.add_song({.id = "8", .name = "No stream", .artists = {"A"}});
    // A known song without mp3 and an id the fake has never heard of ("404") both give the empty
    // text, not an error.
    EXPECT_EQ(get_song_stream_url(context_, "8", "320000"), "");
    EXPECT_EQ(get_song_stream_url(context_, "404", "320000"), "");
}

TEST_F(MusicCallsTest, TheListenersCallIsAPlainGetReadByTheSameReader) {
    music_.add_song({.id = "7", .name = "Seven", .artists = {"A"}, .mp3 = "ID3-bytes"});
    music_.add_song({.id = "8", .name = "No stream", .artists = {"A"}});
    // This cookie cannot reach get_song_url, because that call takes only the base address and not
    // the context.
    context_.cookie = "MUSIC_U=secret";
    EXPECT_EQ(get_song_url(context_.base_url, "7", "320000"), music_.audio_url("7"));
    // Song 8 has no stream, so the shared reader gives "" here too. Both requests are still
    // recorded, hence the size of 2.
    EXPECT_EQ(get_song_url(context_.base_url, "8", "320000"), "");
    const auto asked = music_.requests("/song/url");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].method, "GET");
    // The query is exactly id and br, with no cookie and no timestamp.
    EXPECT_EQ(asked[0].query, "id=7&br=320000") << "no cookie and no timestamp";
}

// Both programs read the stream-address answer with one reader, as the JSON it is.
TEST(SongUrlAnswer, TheAddressIsTheFirstEntrysUrlAsJsonGivesIt) {
    struct Case {
        const char* what;
        std::string body;
        std::string url;
    };
    const Case cases[] = {
        {"the service's own order",
         R"({"data":[{"id":7,"url":"http://m.lan/7.mp3","br":320000,"size":9}],"code":200})",
         "http://m.lan/7.mp3"},
        {"a song without a stream", R"({"data":[{"id":8,"url":null,"br":0}],"code":200})", ""},
        {"no such song", R"({"data":[],"code":200})", ""},
        {"escapes are undone", R"({"data":[{"id":7,"url":"http:\/\/m.lan\/a\u0026b.mp3","br":1}]})",
         "http://m.lan/a&b.mp3"},
        {"the url first in its entry", R"({"data":[{"url":"http://m.lan/x.mp3","id":7}]})",
         "http://m.lan/x.mp3"},
        {"only the first entry", R"({"data":[{"url":"http://a/1"},{"url":"http://a/2"}]})",
         "http://a/1"},
        {"not JSON", R"(,"url":"http://m.lan/7.mp3","br":)", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(read_song_url_answer(c.body), c.url) << c.what;
}

// Only /song/url and /personal_fm receive the cookie, as the first query parameter and
// percent-encoded. The other four calls must carry neither the parameter name nor the cookie's own
// text.
TEST_F(MusicCallsTest, TheCookieGoesFirstIntoTheStreamAndRadioCallsAndNowhereElse) {
    context_.cookie = "MUSIC_U=secret value; __csrf=x";
    // The worked encoding: "=" becomes %3D, a space %20 and ";" %3B, while letters and underscores
    // stay as they are.
    const std::string encoded = "MUSIC_U%3Dsecret%20value%3B%20__csrf%3Dx";
    music_.add_song({.id = "7",
                     .name = "Seven",
                     .artists = {"A"},
                     .mp3 = "mp3",
                     .picture = "png",
                     .lyric = "[00:01.00]x\n",
                     .hot_comments = {{.nickname = "n", .avatar_url = "a", .content = "c"}}});
    music_.set_radio_list({"7"});

    // The results are ignored; only the requests the fake recorded are checked below.
    get_song_stream_url(context_, "7", "320000");
    fetch_personal_fm(context_);
    get_song_picture(context_, "7");
    get_lyrics(context_, "7");
    get_hot_comments(context_, "7");
    get_floor_comments(context_, "1", "7");

    for (const char* path : {"/song/url", "/personal_fm"}) {
        const auto asked = music_.requests(path);
        ASSERT_EQ(asked.size(), 1u) << path;
        // The trailing "&" shows that the cookie is a complete first parameter with others
        // following it.
        EXPECT_EQ(asked[0].query.rfind("cookie=" + encoded + "&", 0), 0u) << asked[0].query;
    }
    for (const char* path : {"/song/detail", "/lyric", "/comment/music", "/comment/floor"}) {
        for (const auto& r : music_.requests(path)) {
            EXPECT_EQ(r.query.find("cookie"), std::string::npos) << path;
            EXPECT_EQ(r.query.find("MUSIC_U"), std::string::npos) << path;
        }
    }
}

// A song id is encoded before it enters the query, so "&" and "=" inside it become %26 and %3D and
// stay within the id's value.
TEST_F(MusicCallsTest, ASongIdFromAListenerCannotAddParameters) {
    get_song_stream_url(context_, "1&cookie=x", "320000");
    get_lyrics(context_, "1&id=2");
    EXPECT_EQ(music_.requests("/song/url").at(0).query_value("id"), "1%26cookie%3Dx");
    // The lyric query stays exactly one id parameter, even though the id text held a second "id=".
    EXPECT_EQ(music_.requests("/lyric").at(0).query, "id=1%26id%3D2");
}

// ---- The picture -----------------------------------------------------------------------------

TEST_F(MusicCallsTest, ThePictureIsFetchedFromTheDetailsPictureAddress) {
    // The picture call asks /song/detail with ids=7, then fetches the album picture address from
    // that answer and returns the bytes found there.
    music_.add_song({.id = "7", .name = "Seven", .artists = {"A"}, .picture = "PNG-BYTES"});
    EXPECT_EQ(get_song_picture(context_, "7"), "PNG-BYTES");
    EXPECT_EQ(music_.requests("/song/detail").at(0).query, "ids=7");
}

TEST_F(MusicCallsTest, NoPictureWithoutAnAddressOrAnHttpAddress) {
    music_.add_song({.id = "7", .name = "Seven", .artists = {"A"}});
    // Song 7 has no picture, so its details give no address to fetch and the result is "".
    EXPECT_EQ(get_song_picture(context_, "7"), "");
    music_.route("/song/detail", [](const fakes::FakeRequest&) {
        return FakeResponse::text(R"({"songs":[{"id":9,"al":{"picUrl":"file:///etc/passwd"}}]})");
    });
    EXPECT_EQ(get_song_picture(context_, "9"), "");
}

// ---- Lyrics --------------------------------------------------------------------------------

TEST(LyricsFromAnswerTest, CutsTheTranslatedLyricOrElseTheMainOneOutOfTheRawText) {
    struct Case {
        const char* what;
        std::string answer;
        std::string lyrics;
    };
    // main_part ends with a comma so each case can append the rest of the object. It holds a
    // two-line main lyric and an empty klyric.
    const std::string main_part =
        R"({"lrc":{"version":3,"lyric":"[00:01.00]main\n[00:02.00]two\n"},"klyric":{"version":0,"lyric":""},)";
    // The lyric text is cut out of the raw answer, not decoded. A translated lyric runs up to the
    // next double quote, so an escaped quote ends it just after its backslash. The main lyric
    // keeps its escapes and ends at its real closing quote. An empty or absent translation falls
    // back to the main lyric, and no lyric or empty input gives "".
    const Case cases[] = {
        {"translated preferred",
         main_part + R"("tlyric":{"version":1,"lyric":"[00:01.00]trans\n"},"code":200})",
         R"([00:01.00]trans\n)"},
        {"empty translation falls back",
         main_part + R"("tlyric":{"version":0,"lyric":""},"code":200})",
         R"([00:01.00]main\n[00:02.00]two\n)"},
        {"no translation member", main_part + R"("code":200})",
         R"([00:01.00]main\n[00:02.00]two\n)"},
        {"no lyric at all", R"({"nolyric":true,"code":200})", ""},
        {"an escaped quote ends a translated lyric",
         main_part + R"("tlyric":{"version":1,"lyric":"[00:01.00]say \"hi\"\n"},"code":200})",
         R"([00:01.00]say \)"},
        {"the main lyric keeps its escaped quotes",
         R"({"lrc":{"version":3,"lyric":"[00:01.00]say \"hi\"\n"},"klyric":{},"code":200})",
         R"([00:01.00]say \"hi\"\n)"},
        {"nothing", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lyrics_from_answer(c.answer), c.lyrics) << c.what;
}

TEST_F(MusicCallsTest, LyricsKeepTheEscapedLineBreaks) {
    music_.add_song({.id = "7",
                     .name = "Seven",
                     .artists = {"A"},
                     .lyric = "[00:01.00]第一行\n[01:05.00]第二行\n"});
    // The fake's lyric holds real line breaks, which the JSON answer carries as \n escapes. The
    // result keeps those two characters, hence the doubled backslashes in the expected text.
    EXPECT_EQ(get_lyrics(context_, "7"), "[00:01.00]第一行\\n[01:05.00]第二行\\n");
    // Lyrics are fetched with GET, unlike the stream and radio calls.
    EXPECT_EQ(music_.requests("/lyric").at(0).method, "GET");
}

TEST_F(MusicCallsTest, ATranslatedLyricWinsOverTheMainOne) {
    music_.add_song({.id = "7",
                     .name = "Seven",
                     .artists = {"A"},
                     .lyric = "[00:01.00]hello\n",
                     .translated_lyric = "[00:01.00]你好\n"});
    // With both lyrics present, only the translated one comes back, still with its escaped line
    // break.
    EXPECT_EQ(get_lyrics(context_, "7"), "[00:01.00]你好\\n");
}

// ---- Comments ------------------------------------------------------------------------------

TEST_F(MusicCallsTest, HotCommentsFillFourParallelListsWithTheIdAsJsonText) {
    music_.add_song({.id = "7",
                     .name = "Seven",
                     .artists = {"A"},
                     .hot_comments = {{"ann", "http://a/1.jpg", "first", "1001"},
                                      {"bob", "http://a/2.jpg", "second", "1002"}}});
    // The four lists are parallel: index i of each describes the same comment, in the order the
    // service gave them. comment_ids hold each id as its JSON text, such as "1001".
    const HotComments hot = get_hot_comments(context_, "7");
    EXPECT_EQ(hot.nicknames, (Names{"ann", "bob"}));
    EXPECT_EQ(hot.avatar_urls, (Names{"http://a/1.jpg", "http://a/2.jpg"}));
    EXPECT_EQ(hot.contents, (Names{"first", "second"}));
    EXPECT_EQ(hot.comment_ids, (Names{"1001", "1002"}));
    // has_comment is true here, and the next test shows it false when every list is empty.
    EXPECT_TRUE(hot.has_comment());
    EXPECT_EQ(music_.requests("/comment/music").at(0).query, "id=7");
}

TEST_F(MusicCallsTest, ASongWithoutHotCommentsLeavesEveryListEmpty) {
    music_.add_song({.id = "7", .name = "Seven", .artists = {"A"}});
    const HotComments hot = get_hot_comments(context_, "7");
    EXPECT_TRUE(hot.comment_ids.empty());
    EXPECT_FALSE(hot.has_comment());
}

TEST_F(MusicCallsTest, FloorCommentsAskForTheRepliesToTheParent) {
    music_.add_song({.id = "7",
                     .name = "Seven",
                     .artists = {"A"},
                     .hot_comments = {{"ann", "http://a/1.jpg", "first", "1001"}},
                     .floor_comments = {{"cat", "http://a/3.jpg", "reply", "2001"}}});
    // The floor result fills only nicknames, avatar_urls and contents; it has no id list to check.
    const FloorComments floor = get_floor_comments(context_, "1001", "7");
    EXPECT_EQ(floor.nicknames, (Names{"cat"}));
    EXPECT_EQ(floor.avatar_urls, (Names{"http://a/3.jpg"}));
    EXPECT_EQ(floor.contents, (Names{"reply"}));
    // The parent comment id comes first, then the song id, then type=0, in exactly this order.
    EXPECT_EQ(music_.requests("/comment/floor").at(0).query, "parentCommentId=1001&id=7&type=0");
}

// ---- The personal radio list ---------------------------------------------------------------

TEST_F(MusicCallsTest, TheRadioListJoinsSeveralArtistsPerSongOnly) {
    music_.add_song({.id = "1", .name = "Duet", .artists = {"Ann", "Bob"}});
    music_.add_song({.id = "2", .name = "Solo", .artists = {"Cat"}});
    music_.set_radio_list({"1", "2"});
    // The pool's lists are parallel and follow the radio list's order.
    const RandomPool pool = fetch_personal_fm(context_);
    EXPECT_EQ(pool.song_ids, (Names{"1", "2"}));
    EXPECT_EQ(pool.names, (Names{"Duet", "Solo"}));
    // Several artists are joined with two blanks after each name, the last too ("Ann  Bob  "),
    // while a lone artist is kept as is ("Cat").
    EXPECT_EQ(pool.artists, (Names{"Ann  Bob  ", "Cat"}));
    const auto asked = music_.requests("/personal_fm");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "POST");
    // With no cookie set, the query begins with timestamp. In the cookie test the cookie comes
    // first instead.
    EXPECT_EQ(asked[0].query.rfind("timestamp=", 0), 0u);
}

// ---- A service that fails ------------------------------------------------------------------

TEST_F(MusicCallsTest, AnswersThatDoNotParseGiveEmptyResults) {
    // Every path answers 503 with an HTML body, which no reader can parse.
    for (const char* path : {"/song/detail", "/song/url", "/comment/music", "/comment/floor",
                             "/personal_fm", "/lyric"}) {
        music_.route(path, [](const fakes::FakeRequest&) {
            return FakeResponse::text("<html>busy</html>", "text/html", 503);
        });
    }
    // Each call must give its empty result rather than fail or keep half-read data.
    EXPECT_EQ(get_song_picture(context_, "7"), "");
    EXPECT_EQ(get_song_stream_url(context_, "7", "320000"), "");
    EXPECT_EQ(get_lyrics(context_, "7"), "");
    EXPECT_TRUE(get_hot_comments(context_, "7").comment_ids.empty());
    EXPECT_FALSE(get_floor_comments(context_, "1", "7").has_comment());
    EXPECT_TRUE(fetch_personal_fm(context_).empty());
}

TEST(MusicCallsUnreachableTest, AServiceThatIsNotThereGivesEmptyResults) {
    MusicCallContext context;
    {
        // The fake is destroyed at the end of this block, so the saved address points at a port
        // with nothing listening.
        FakeMusicService gone;
        context.base_url = gone.base_url();
    }
    // With no service to answer, each call must still return its empty result.
    EXPECT_EQ(get_song_stream_url(context, "7", "320000"), "");
    EXPECT_EQ(get_lyrics(context, "7"), "");
    EXPECT_TRUE(fetch_personal_fm(context).empty());
    EXPECT_EQ(get_song_picture(context, "7"), "");
}

}  // namespace
}  // namespace quarvel
