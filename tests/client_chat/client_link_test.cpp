// The client's link core without a window: every server message the dispatcher knows, as one
// table of (message, payload) to effect; the lists the server pushes, malformed ones too; the
// comments and their clock; the order events are handled in; and peers' pictures that fill in
// later without holding anything up.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/text/text_encoding.h"
#include "client/core/chat/chat_pictures.h"
#include "client/core/text_values.h"
#include "tests/client_chat/client_link_support.h"
#include "tests/fakes/dispatch_table_checks.h"
#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/picture_bytes.h"
#include "tests/fakes/repeated_text.h"
#include "tests/fakes/wire_bytes.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {
namespace {

namespace n = link_name;
using testing::chat_texts;
using testing::repeated;
using Texts = std::vector<std::string>;

// The separator as it travels, for payloads written out by hand.
std::string fields(std::initializer_list<std::string_view> parts) {
    // Joins the parts with the separator used on the wire, making one payload.
    return link_fields_payload(parts);
}
std::string text(std::string_view t) {
    // A single-field payload.
    return link_text_payload(t);
}

// Notes what in-step playback was handed.
struct RecordingFollower : PlaybackFollower {
    // Keeps "requester/id", with "/first" added when the start came from a first fetch, so a case
    // can check both what was played and which way it came.
    void song_started(const SongStart& s, DispatchHolder&) override {
        played.push_back(s.requester + "/" + s.song_id + (s.first_fetch ? "/first" : ""));
    }
    void play_position(std::int64_t p, MessageArrival) override {
        played.push_back("at " + std::to_string(p));
    }
    void play_position_moved(std::int64_t p, MessageArrival) override {
        played.push_back("moved " + std::to_string(p));
    }
    void pause_song(MessageArrival) override { played.push_back("pause"); }
    void resume_song(MessageArrival) override { played.push_back("resume"); }
    Texts played;
};

// A fresh link core per case, with a follower that notes what in-step playback was asked to do.
struct Harness : testing::LinkHarness {
    // Each harness answers to the nickname 我 and starts with a kept hot comment whose nickname is
    // "kept". A check can then tell whether a message replaced that comment or left it.
    Harness()
        : LinkHarness([](testing::LinkCores&) { return std::make_unique<RecordingFollower>(); }) {
        link_->set_nickname("我");
        comments().keep_hot_comment({"u0", "kept", "before"});
    }
    // The maker given to LinkHarness builds a RecordingFollower, so this cast names the object
    // that was made. It runs after the base, which has built the cores.
    RecordingFollower& follower = static_cast<RecordingFollower&>(*side_.cores->follower);
    Texts& played = follower.played;
};

// By default it is 9:05 (minute 545) and the last time line was at minute 0, so a time line is due
// unless a case sets otherwise.
struct Case {
    std::string_view name;
    std::string payload;
    std::function<void(Harness&)> check;
    LocalTime now = {9, 5};
    int last_chat_minute = 0;
};

TEST(ClientDispatcher, EveryServerMessageHasItsEffect) {
    const std::string picture = testing::make_gif(8, 6, 1);
    const std::vector<Case> cases = {
        // Song starts: stored, then handed to in-step playback; only 首次获取 has no time line.
        {n::kFirstFetch, fields({"甲", "42"}),
         [](Harness& h) {
             // A first fetch is played but adds no chat rows, not even a time line.
             EXPECT_EQ(h.played, (Texts{"甲/42/first"}));
             EXPECT_TRUE(h.chat().room().rows().empty());
         }},
        {n::kFirstFetch, text("甲"), [](Harness& h) { EXPECT_TRUE(h.played.empty()); }},
        {n::kSystemRandom, fields({"系统随机", "7"}),
         [](Harness& h) {
             // At minute 545 with the last time line at 0, a time line goes in before anything
             // else.
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 9:05"}));
             EXPECT_EQ(h.played, (Texts{"系统随机/7"}));
         }},
        {n::kSongStarted,
         fields({"小明", "8"}),
         [](Harness& h) {
             EXPECT_EQ(h.played, (Texts{"小明/8"}));
             // The last time line was at 544 and it is now 545, one minute apart, which is not
             // enough to be due.
             EXPECT_TRUE(h.chat().room().rows().empty());  // a time line was shown a minute ago
         },
         {9, 5},
         544},
        // Comments: the clock starts whatever the payload.
        {n::kSongComment, fields({"http://a/u.png", "评论人", "好听"}),
         [](Harness& h) {
             EXPECT_EQ(h.comments().comment_clock_period(), 1000);
             EXPECT_EQ(h.comments().kept_hot_comment().nickname, "评论人");
             EXPECT_EQ(h.comments().kept_hot_comment().content, "好听");
         }},
        {n::kSongComment, fields({"a", "b"}),
         [](Harness& h) {
             EXPECT_EQ(h.comments().comment_clock_period(), 1000);
             // Two fields are too few to replace the kept comment, but the clock starts all the
             // same.
             EXPECT_EQ(h.comments().kept_hot_comment().nickname, "kept");
         }},
        {n::kSongComment, fields({"", "", ""}),
         [](Harness& h) {
             EXPECT_EQ(h.comments().comment_clock_period(), 1000);
             // Three empty fields do replace it, with an empty comment.
             EXPECT_EQ(h.comments().kept_hot_comment().nickname, "");
         }},
        {n::kFloorComment, fields({"u", "楼主", "沙发"}),
         [](Harness& h) {
             EXPECT_EQ(h.comments().kept_floor_comment().content, "沙发");
             // A floor comment is kept but does not start the comment clock.
             EXPECT_EQ(h.comments().comment_clock_period(), 0);
         }},
        {n::kFloorComment, fields({"", "", ""}),
         [](Harness& h) { EXPECT_EQ(h.comments().kept_floor_comment().nickname, ""); }},
        // The player.
        {n::kPlayPosition, text("123456"),
         [](Harness& h) { EXPECT_EQ(h.played, (Texts{"at 123456"})); }},
        {n::kPlayPositionMoved, text("777"),
         [](Harness& h) { EXPECT_EQ(h.played, (Texts{"moved 777"})); }},
        {n::kPauseSong, text("当前歌曲已暂停播放"),
         [](Harness& h) { EXPECT_EQ(h.played, (Texts{"pause"})); }},
        {n::kResumeSong, text("当前歌曲已继续播放"),
         [](Harness& h) { EXPECT_EQ(h.played, (Texts{"resume"})); }},
        // The server's account.
        {n::kLoginState, fields({"已登录", "11"}),
         [](Harness& h) {
             EXPECT_EQ(h.room().server_account_state(), "已登录");
             EXPECT_EQ(h.room().server_vip_type(), "11");
             EXPECT_EQ(chat_texts(h.chat().room()),
                       (Texts{"— 当前服务端账号已登录，可点播VIP歌曲"}));
         }},
        {n::kLoginState, fields({"已登录", "0"}),
         [](Harness& h) {
             // The VIP type "0" gives the text saying VIP songs cannot be requested; "11" gives
             // the one saying they can.
             EXPECT_EQ(chat_texts(h.chat().room()),
                       (Texts{"— 当前服务端账号已登录，不可点播VIP歌曲"}));
         }},
        {n::kLoginState, fields({"未登录", "11"}),
         [](Harness& h) {
             EXPECT_EQ(h.room().server_account_state(), "未登录");
             EXPECT_EQ(h.room().server_vip_type(), "11");
             // Not logged in: both values are stored, but no chat line is added.
             EXPECT_TRUE(h.chat().room().rows().empty());
         }},
        {n::kLoginState, text("已登录"),
         [](Harness& h) { EXPECT_EQ(h.room().server_account_state(), ""); }},
        // Users and notices. A join always comes after a time line.
        {n::kWhoJoined,
         text("小红"),
         [](Harness& h) {
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 9:05", "— 小红 加入聊天室"}));
             // The time line goes in even though 545 is not 2 past 545, and the last minute stays
             // 545.
             EXPECT_EQ(h.chat().last_chat_minute(), 545);
         },
         {9, 5},
         545},
        {n::kWhoLeft, text("小红"),
         [](Harness& h) { EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 小红 退出聊天室"})); }},
        {n::kLyricLine, text("风吹过的街道"),
         [](Harness& h) {
             EXPECT_EQ(h.labels().lyric_line(), "风吹过的街道");
             EXPECT_EQ(h.view_.count("lyric_line"), 1);
         }},
        // A line longer than any screen shows is cut before anything lays it out.
        {n::kLyricLine, text(repeated("啦", 1 << 20)),
         [](Harness& h) {
             // 1 << 20 = 1048576 characters come in, and only the first kMaxShownLineChars are
             // kept.
             EXPECT_EQ(h.labels().lyric_line(), repeated("啦", kMaxShownLineChars));
         }},
        // So are the group's name and count, whichever of them is long.
        {n::kGroupNameAndCount, fields({repeated("群", 1 << 20), "3"}),
         [](Harness& h) {
             // The label is the name followed by the count in full-width parentheses, each part
             // cut on its own.
             EXPECT_EQ(h.room().group_label(), repeated("群", kMaxShownLineChars) + "（3）");
         }},
        {n::kGroupNameAndCount, fields({"周五点歌群", repeated("9", 1 << 20)}),
         [](Harness& h) {
             EXPECT_EQ(h.room().group_label(),
                       "周五点歌群（" + repeated("9", kMaxShownLineChars) + "）");
         }},
        {n::kRequestsForbidden, std::string(kLinkZeroBytePayload),
         [](Harness& h) {
             // Messages that carry nothing travel with kLinkZeroBytePayload.
             EXPECT_TRUE(h.room().requests_forbidden());
             EXPECT_EQ(h.view_.count("requests_forbidden"), 1);
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 你已经被禁止点歌"}));
         }},
        {n::kRequestsAllowed, std::string(kLinkZeroBytePayload),
         [](Harness& h) {
             EXPECT_FALSE(h.room().requests_forbidden());
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 你已经可以正常点歌"}));
         }},
        {n::kUninstall, std::string(kLinkZeroBytePayload),
         [](Harness& h) { EXPECT_EQ(h.view_.ends, 1); }},
        {n::kSkipNotice, text("当前歌曲已被 小明 切掉了"),
         [](Harness& h) {
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 当前歌曲已被 小明 切掉了"}));
         }},
        {n::kSkipAllowed, std::string(kLinkZeroBytePayload),
         [](Harness& h) {
             EXPECT_TRUE(h.room().skip_button_shown());
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 切歌功能已开启"}));
         }},
        {n::kSkipForbidden, std::string(kLinkZeroBytePayload),
         [](Harness& h) {
             EXPECT_FALSE(h.room().skip_button_shown());
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 切歌功能已禁止"}));
         }},
        {n::kSkipButtonShown, text("假"),
         [](Harness& h) { EXPECT_FALSE(h.room().skip_button_shown()); }},
        {n::kSkipButtonShown, text("yes"),
         [](Harness& h) { EXPECT_FALSE(h.room().skip_button_shown()); }},
        {n::kRequestInterval, text("30"),
         [](Harness& h) { EXPECT_EQ(h.room().request_interval(), 30); }},
        {n::kRequestInterval, text("abc"),
         [](Harness& h) { EXPECT_EQ(h.room().request_interval(), 0); }},
        {n::kFewRequestsLeft, text("没有点播歌曲，可以点歌啦！"),
         [](Harness& h) {
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 没有点播歌曲，可以点歌啦！"}));
         }},
        {n::kSongProgress, text("123.75"),
         [](Harness& h) { EXPECT_EQ(h.labels().progress(), 123); }},
        {n::kChatTimeRelay, text("600"),
         [](Harness& h) { EXPECT_EQ(h.chat().last_chat_minute(), 600); }},
        {n::kSongTime, text("00:05 | 03:20"),
         [](Harness& h) { EXPECT_EQ(h.labels().song_time(), "00:05 | 03:20"); }},
        // The lists (their payloads in detail in the tests below).
        {n::kOnlineUsers, text("在线用户（a|b|）"),
         [](Harness& h) {
             // The "|" after the last name does not make an extra empty name.
             EXPECT_EQ(h.room().online_users(), (Texts{"a", "b"}));
         }},
        {n::kRequestListEmpty, "",
         [](Harness& h) {
             EXPECT_TRUE(h.room().request_queue().empty());
             // A queue that held rows is cleared, once.
             h.receive(n::kRequestList,
                       build_request_list_payload(std::vector<RequestListRow>{{"晴天", "小林"}}));
             h.receive(n::kRequestListEmpty, "");
             EXPECT_TRUE(h.room().request_queue().empty());
             EXPECT_EQ(h.view_.count("queue_cleared"), 1);
         }},
        {n::kGroupNameAndCount, fields({"周五点歌群", "3"}),
         [](Harness& h) { EXPECT_EQ(h.room().group_label(), "周五点歌群（3）"); }},
        {n::kGroupNameAndCount, text("周五点歌群"),
         [](Harness& h) { EXPECT_EQ(h.room().group_label(), ""); }},
        // Chat messages: a time line first when it is due; one's own on the own side.
        {n::kReceivedText, fields({"", "别人", "你好"}),
         [](Harness& h) {
             EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"— 9:05", "别人: 你好"}));
             // The name 别人 is not the own nickname, so the bubble sits on the other side.
             EXPECT_EQ(h.chat().room().rows().back().side, kOtherSide);
         }},
        {n::kReceivedText,
         fields({"", "我", "我说的"}),
         [](Harness& h) { EXPECT_EQ(h.chat().room().rows().back().side, kOwnSide); },
         {9, 5},
         545},
        {n::kReceivedText, fields({"", "别人", ""}),
         [](Harness& h) { EXPECT_TRUE(h.chat().room().rows().empty()); }},
        {n::kReceivedText, fields({"", "别人", "a", "b"}),
         [](Harness& h) { EXPECT_TRUE(h.chat().room().rows().empty()); }},
        {n::kReceivedPicture,
         fields({"", "别人", encode_chat_picture(picture)}),
         [picture](Harness& h) {
             // The picture's text is decoded back into the original bytes and kept in the row.
             ASSERT_EQ(chat_texts(h.chat().room()), (Texts{"别人: [picture]"}));
             EXPECT_EQ(h.chat().room().rows().back().picture, picture);
         },
         {9, 5},
         545},
        {n::kReceivedPicture,
         fields({"", "别人", base64_encode("not a block")}),
         [](Harness& h) {
             ASSERT_EQ(chat_texts(h.chat().room()), (Texts{"别人: [picture]"}));
             // A picture that fails to decode still gets its row, with no bytes and a height of
             // 40.
             EXPECT_TRUE(h.chat().room().rows().back().picture.empty());
             EXPECT_EQ(h.chat().room().rows().back().height, 40);
         },
         {9, 5},
         545},
        {n::kReceivedAnimatedEmoticon,
         fields({"", "我", "ftp://nowhere/x.gif"}),
         [](Harness& h) {
             // Unlike text, an emoticon from 我 goes on the other side, and its ftp URL still gets
             // a row.
             ASSERT_EQ(chat_texts(h.chat().room()), (Texts{"我: [emoticon]"}));
             EXPECT_EQ(h.chat().room().rows().back().side, kOtherSide);
         },
         {9, 5},
         545},
        // Names the client does not read.
        {n::kReceivedEmoticon, fields({"", "别人", "x"}),
         [](Harness& h) { EXPECT_TRUE(h.chat().room().rows().empty()); }},
        {n::kOnlineCount, text("3"), [](Harness& h) { EXPECT_TRUE(h.view_.changes.empty()); }},
        {"", "", [](Harness& h) { EXPECT_TRUE(h.view_.changes.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + link_payload_text(c.payload));
        Harness h;
        // The case's time and last minute are set before the message arrives, so the time-line
        // decision uses them.
        h.now_ = c.now;
        h.chat().set_last_chat_minute(c.last_chat_minute);
        h.receive(c.name, c.payload);
        c.check(h);
    }
}

TEST(ClientDispatcher, ItsTableHasARowForEachNameTheClientReadsAndForNoOther) {
    // The table reads messages going to the client, and has one row per name the catalogue lists
    // for that direction.
    EXPECT_EQ(ClientLink::dispatch_table().incoming(), LinkDirection::to_client);
    testing::expect_rows_as_the_catalogue_says(ClientLink::dispatch_table());
}

// Whatever a server sends in place of the fields the catalogue gives a message, no handler
// reads past the fields there are: nothing is shown, played or kept, and nothing crashes.
TEST(ClientDispatcher, AFieldCountOtherThanTheCataloguesShowsPlaysAndKeepsNothing) {
    // Each case is a message name with a field count different from the catalogue's. The payload
    // holds numbered fields, and the checks compare every kept value with the harness's starting
    // values.
    for (const testing::WrongFieldCount& c :
         testing::wrong_field_counts(LinkDirection::to_client)) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.count) + " fields");
        Harness h;
        h.receive(c.name, testing::numbered_fields_payload(c.count));
        EXPECT_TRUE(h.chat().room().rows().empty());
        EXPECT_TRUE(h.played.empty());
        EXPECT_EQ(h.comments().kept_hot_comment().nickname, "kept");
        EXPECT_EQ(h.comments().kept_floor_comment().nickname, "");
        EXPECT_EQ(h.room().server_account_state(), "");
        EXPECT_EQ(h.room().server_vip_type(), kOrdinaryVipType);
        EXPECT_EQ(h.room().group_label(), "");
    }
}

TEST(OnlineUserList, NamesComeBetweenTheOpeningAndTheClosingText) {
    struct ListCase {
        std::string payload;
        Texts names;
    };
    // Text around the opening and closing texts is ignored, an empty name between two "|" is kept,
    // and without the closing text there is no list.
    const std::vector<ListCase> cases = {
        {"在线用户（a|b|）", {"a", "b"}},
        {"在线用户（）", {}},
        {"在线用户（solo|）", {"solo"}},
        {"在线用户（a||b|）", {"a", "", "b"}},
        {"no opening text", {}},
        {"在线用户（a|b|", {}},  // no closing text
        {"前缀在线用户（x|）后缀", {"x"}},
        {"在线用户（a）b|）", {"a"}},  // a ）in a name ends the list there
    };
    for (const ListCase& c : cases) {
        Harness h;
        h.receive(n::kOnlineUsers, text(c.payload));
        EXPECT_EQ(h.room().online_users(), c.names) << c.payload;
    }
}

// The server sends the whole list on every join and leave; the view hears of the one row that
// came or went, however many are online.
TEST(OnlineUserList, AJoinOrALeaveTellsTheViewOfItsRowOnly) {
    Harness h;
    std::vector<std::string> names;
    for (int i = 0; i < 999; ++i) names.push_back("听众" + std::to_string(i));
    // The first list adds all 999 names, one change per row.
    h.receive(n::kOnlineUsers, build_online_user_list_payload(names));
    EXPECT_EQ(h.view_.count("user_added"), 999);
    h.view_.changes.clear();
    names.push_back("新来的");
    h.receive(n::kOnlineUsers, build_online_user_list_payload(names));
    // The payload lists the last to join first: the drawer shows them on top.
    EXPECT_EQ(h.view_.changes, (Texts{"user_added 0 新来的"}));
    h.view_.changes.clear();
    // With 1000 names and the last to join shown first, the name at index 10 is drawn at row 1000
    // − 1 − 10 = 989.
    names.erase(names.begin() + 10);
    h.receive(n::kOnlineUsers, build_online_user_list_payload(names));
    EXPECT_EQ(h.view_.changes, (Texts{"user_removed 989"}));
}

TEST(RequestQueue, RowsStandInQueueOrderWithWhatEachRecordHolds) {
    // In these cases r sits between a song's name and its requester, and end closes each record.
    const std::string r = "\x07\x07\x07\x07\x07\x07\x07";
    const std::string end = "\x06\x06\x06\x06\x06\x06";
    using Rows = std::vector<RequestListRow>;
    struct QueueCase {
        std::string name;
        std::string payload;
        Rows rows;
    };
    // Records are read in reverse: the payload's first record becomes the last row. A record
    // without r is all song name with an empty requester, and a payload shorter than end gives no
    // rows.
    const std::vector<QueueCase> cases = {
        // The newest request travels first.
        {"three requests",
         "歌3" + r + "c" + end + "歌2" + r + "b" + end + "歌1" + r + "a" + end,
         {{"歌1", "a"}, {"歌2", "b"}, {"歌3", "c"}}},
        {"built by the server",
         build_request_list_payload(Rows{{"x", "y"}, {"z", "w"}}),
         {{"x", "y"}, {"z", "w"}}},
        {"a requester with an empty nickname", "歌" + r + end, {{"歌", ""}}},
        {"no separator at all", "歌" + end, {{"歌", ""}}},
        {"shorter than its separator", "ab", {}},
        {"empty", "", {}},
        {"separator alone", end, {}},
    };
    for (const QueueCase& c : cases) {
        Harness h;
        h.receive(n::kRequestList, c.payload);
        EXPECT_EQ(h.room().request_queue(), c.rows) << c.name;
    }
}

TEST(Comments, TheyAppearOnceAtTheirMomentAndTheClockStopsAtTen) {
    Harness h;
    h.receive(n::kSongComment, fields({"", "热评", "第一"}));
    h.receive(n::kFloorComment, fields({"", "楼中", "第二"}));
    // Sets the song time and then shows whatever comments are due, as a tick of the comment clock
    // would.
    const auto tick_at = [&](const std::string& time) {
        h.receive(n::kSongTime, text(time + " | 03:00"));
        h.comments().show_due_comments();
    };
    tick_at("00:04");
    // At 00:04 neither comment is due yet.
    EXPECT_TRUE(h.chat().room().rows().empty());
    tick_at("00:05");
    tick_at("00:05");  // two ticks inside one second of the song: still one bubble
    tick_at("00:08");
    EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"热评: 第一", "楼中: 第二"}));
    EXPECT_EQ(h.comments().comment_clock_period(), 1000);
    tick_at("00:10");
    // At 00:10 the clock stops: its period goes to 0.
    EXPECT_EQ(h.comments().comment_clock_period(), 0);

    // A song whose comments are missing shows none; a comment arriving late shows none.
    Harness late;
    late.receive(n::kSongComment, fields({"", "", ""}));
    late.receive(n::kSongTime, text("00:05 | 03:00"));
    late.comments().show_due_comments();
    EXPECT_TRUE(late.chat().room().rows().empty());
    // The late comment has its fields, but by 01:30 its moment has passed, so it is never shown
    // while the clock keeps running.
    late.receive(n::kSongComment, fields({"", "迟到", "的评论"}));
    late.receive(n::kSongTime, text("01:30 | 03:00"));
    late.comments().show_due_comments();
    EXPECT_TRUE(late.chat().room().rows().empty());
    EXPECT_EQ(late.comments().comment_clock_period(), 1000);
}

TEST(Dispatcher, EventsAreHandledInTheOrderTheyArrived) {
    Harness h;
    // The last minute is already 545, so no time line goes in among the twenty bubbles.
    h.chat().set_last_chat_minute(545);
    for (int i = 1; i <= 20; ++i) h.receive(n::kReceivedText, fields({"", "a", std::to_string(i)}));
    h.receive(n::kOnlineUsers, text("在线用户（old|）"));
    h.receive(n::kOnlineUsers, text("在线用户（new|）"));
    Texts expected;
    for (int i = 1; i <= 20; ++i) expected.push_back("a: " + std::to_string(i));
    EXPECT_EQ(chat_texts(h.chat().room()), expected);
    // The newer list is the one that stays.
    EXPECT_EQ(h.room().online_users(), (Texts{"new"}));
}

TEST(Dispatcher, AHeldDispatcherKeepsLaterEventsInOrderUntilReleased) {
    Harness h;
    h.chat().set_last_chat_minute(545);
    // While the hold lives, incoming events wait in arrival order; release() then handles them
    // all, in the same order.
    DispatchHold hold = h.link_->hold_dispatch();
    h.receive(n::kReceivedText, fields({"", "a", "1"}));
    h.receive(n::kReceivedText, fields({"", "a", "2"}));
    EXPECT_TRUE(h.chat().room().rows().empty());
    EXPECT_EQ(h.link_->events_waiting(), 2u);
    hold.release();
    EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"a: 1", "a: 2"}));
}

TEST(PeersPictures, ASlowAvatarHostDelaysNothingAndItsAvatarFillsInLater) {
    fakes::FakeHttpServer host;
    // A PNG header followed by 64 zero bytes, served 600 ms late.
    const std::string avatar = testing::png_header(20, 20) + std::string(64, '\0');
    fakes::FakeResponse slow = fakes::FakeResponse::bytes(avatar, "image/png");
    slow.delay = std::chrono::milliseconds(600);
    host.serve("/slow.png", slow);
    host.serve("/fast.gif", fakes::FakeResponse::bytes(testing::make_gif(5, 5, 2), "image/gif"));

    Harness h;
    h.chat().set_last_chat_minute(545);
    h.receive(n::kReceivedText, fields({host.url("/slow.png"), "慢", "first"}));
    h.receive(n::kReceivedAnimatedEmoticon,
              fields({host.url("/slow.png"), "慢", host.url("/fast.gif")}));
    h.receive(n::kReceivedText, fields({"", "快", "second"}));
    // Every row is there at once, in order, while the avatar host has not answered yet.
    EXPECT_EQ(chat_texts(h.chat().room()), (Texts{"慢: first", "慢: [emoticon]", "快: second"}));
    EXPECT_TRUE(h.chat().room().rows()[0].avatar.empty());

    // rows[1] is the emoticon row. Its picture comes from the fast host and fills in while row 0's
    // avatar is still missing.
    ASSERT_TRUE(h.queue_.run_until([&] { return !h.chat().room().rows()[1].picture.empty(); }));
    EXPECT_TRUE(h.chat().room().rows()[0].avatar.empty());  // the emoticon did not wait for it
    ASSERT_TRUE(h.queue_.run_until([&] { return !h.chat().room().rows()[0].avatar.empty(); }));
    EXPECT_EQ(h.chat().room().rows()[0].avatar, avatar);
}

TEST(Sending, ChatMessagesNeedALinkAndEmptyTextSendsNothing) {
    Harness h;
    // Empty text fails without an error box; each of the next sends fails with one, since there is
    // no connection.
    EXPECT_FALSE(h.chat().send_chat_text(""));
    EXPECT_TRUE(h.view_.boxes.empty());
    EXPECT_FALSE(h.chat().send_chat_text("hi"));
    EXPECT_FALSE(h.chat().send_emoticon("http://x/y.gif"));
    EXPECT_FALSE(h.chat().send_chat_picture(testing::make_gif(2, 2, 1)));
    h.link_->request_skip_song();
    EXPECT_EQ(h.view_.boxes, (Texts{"错误！发送失败！", "错误！发送失败！", "错误！发送失败！",
                                    "错误！切歌失败！"}));
    // 聊天时间 still moves the last minute, sent or not.
    h.now_ = {23, 59};
    // Sending the chat time returns the text and sets the last minute to 23 × 60 + 59 = 1439, even
    // without a connection.
    EXPECT_EQ(h.chat().send_chat_time(), "23:59");
    EXPECT_EQ(h.chat().last_chat_minute(), 1439);
}

}  // namespace
}  // namespace quarvel
