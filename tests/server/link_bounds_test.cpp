// What one listener's messages may cost the server: texts beyond their bounds, messages that
// inflate far beyond their size on the wire, payloads of nothing but separators, and requests
// that come faster than the interval or wait on a slow music service. Each is refused or kept
// waiting on its own, while every other listener's chat goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "server/core/link_limits.h"
#include "server/core/link_service.h"
#include "tests/fakes/repeated_text.h"
#include "tests/server/link_service_fixture.h"
#include "toolkit/link/compressed_block.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {
namespace {

namespace n = link_name;
using testing::RawClient;
using testing::repeated;

class LinkBoundsTest : public testing::LinkServiceFixture {
  protected:
    LinkBoundsTest() { make_service(view_); }

    const OnlineUsers& users() const { return service_->users(); }

    // `count` 点播歌曲 of `from`, then everything it sent handled.
    void send_requests(RawClient& from, int count, int first_id = 100) {
        for (int i = 0; i < count; ++i) {
            from.send(n::kRequestSong,
                      link_fields_payload({"alice", std::to_string(first_id + i)}));
        }
        settle(from);
    }

    testing::RecordingView view_;
};

// ---- Unjoined messages are small once inflated too ------------------------------------------

TEST_F(LinkBoundsTest, AJoinThatInflatesBeyondTheUnjoinedLimitIsIgnoredHoweverSmallOnTheWire) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    // Fields fine, but a megabyte behind the zero byte that ends the text: a few kilobytes
    // on the wire, far beyond the unjoined limit once inflated.
    const Bytes padded =
        link_fields_payload({"bob", "10.0.0.6"}) + Bytes(1, '\0') + Bytes(1024 * 1024, 'p');
    ASSERT_LT(build_link_message(n::kUserJoin, padded).size(), 16u * 1024);
    RawClient& bob = connect();
    bob.send(n::kUserJoin, padded);
    // The same join within the limit goes through.
    RawClient& carol = connect();
    carol.send(n::kUserJoin,
               link_fields_payload({"carol", "10.0.0.7"}) + Bytes(1, '\0') + Bytes(1024, 'p'));
    ASSERT_TRUE(wait([&] { return carol.count(n::kLoginState) == 1; }));
    carol.joined = true;
    settle(carol);
    settle(bob);
    EXPECT_EQ(users().count(), 2);
    EXPECT_EQ(users().at(1).nickname, "carol");
    EXPECT_EQ(bob.count(n::kLoginState), 0);
    EXPECT_EQ(alice.count(n::kWhoJoined), 1);
}

TEST_F(LinkBoundsTest, AJoinedListenersMessageInflatesUpToTheJoinedLimitOnly) {
    // The largest picture a client sends, of bytes that do not compress, fits with every other
    // field at its bound.
    std::string noise(4u << 20, '\0');
    unsigned state = 7;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    const Bytes largest = link_fields_payload({std::string(kMaxAddressUrlChars, 'u'),
                                               repeated("名", kMaxNicknameChars),
                                               base64_encode(compress_block(noise))});
    EXPECT_LE(utf8_to_gbk(n::kSendPicture).size() + 6 + largest.size(), kMaxJoinedMessageBytes);

    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    // A picture just within the joined limit is relayed; one beyond it is not, however
    // well it compresses.
    const std::string head =
        "u" + std::string(kLinkFieldSeparator) + "alice" + std::string(kLinkFieldSeparator);
    const std::size_t room =
        kMaxJoinedMessageBytes - utf8_to_gbk(head).size() - utf8_to_gbk(n::kSendPicture).size() - 6;
    alice.send(n::kSendPicture, link_text_payload(head + std::string(room, 'A')));
    alice.send(n::kSendPicture, link_text_payload(head + std::string(room + 1, 'B')));
    settle(alice);
    ASSERT_EQ(alice.count(n::kReceivedPicture), 1);
    EXPECT_EQ(alice.last(n::kReceivedPicture).back(), 'A');
}

// ---- Texts beyond their bounds ---------------------------------------------------------------

TEST_F(LinkBoundsTest, EveryTextIsTakenUpToItsBoundAndAMessageBeyondOneIsRefusedWhole) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    const std::string url(kMaxAddressUrlChars, 'u');
    const std::string nick(kMaxNicknameChars, 'N');
    // Characters, not bytes: a bound of Chinese characters is the same bound.
    const std::string chinese_nick = repeated("名", kMaxNicknameChars);
    const std::string text = repeated("字", kMaxChatTextChars);
    struct Case {
        const char* what;
        std::string_view name;
        std::vector<std::string> fields;  // within every bound
        std::size_t over;                 // the field made one character longer
        // How many times the service acted on such a message so far.
        std::function<int()> acted;
    };
    auto relayed = [&](std::string_view name) { return [&bob, name] { return bob.count(name); }; };
    int renamed = 0;
    // Requests taken in: queued, or refused by the music service once asked.
    auto taken = [&] {
        EXPECT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
        int failed = 0;
        for (const std::string& line : view_.lines)
            failed += line.find("获取歌曲信息失败") != std::string::npos;
        return service_->requests().count() + failed;
    };
    const Case cases[] = {
        {"join nickname",
         n::kUserJoin,
         {chinese_nick, "10.0.0.9"},
         0,
         [&] { return users().count() - 2; }},
        {"join address",
         n::kUserJoin,
         {"dave", std::string(kMaxReportedAddressChars, '1')},
         1,
         [&] { return users().count() - 2; }},
        {"requester", n::kRequestSong, {nick, "7"}, 0, taken},
        {"song id", n::kRequestSong, {"alice", std::string(kMaxSongIdChars, '7')}, 1, taken},
        {"new nickname", n::kNameChange, {chinese_nick}, 0, [&] { return renamed; }},
        {"text avatar", n::kSendText, {url, "alice", "hi"}, 0, relayed(n::kReceivedText)},
        {"text nickname", n::kSendText, {"u", nick, "hi"}, 1, relayed(n::kReceivedText)},
        {"chat text", n::kSendText, {"u", "alice", text}, 2, relayed(n::kReceivedText)},
        {"picture nickname", n::kSendPicture, {"u", nick, "QUJD"}, 1, relayed(n::kReceivedPicture)},
        // Only the leading fields of a picture are read, whatever its size.
        {"avatar of a large picture",
         n::kSendPicture,
         {repeated("头", kMaxAddressUrlChars), chinese_nick, repeated("QUJD", 100000)},
         0,
         relayed(n::kReceivedPicture)},
        {"nickname of a large picture",
         n::kSendPicture,
         {repeated("头", kMaxAddressUrlChars), chinese_nick, repeated("QUJD", 100000)},
         1,
         relayed(n::kReceivedPicture)},
        {"emoticon address",
         n::kSendAnimatedEmoticon,
         {"u", "alice", url},
         2,
         relayed(n::kReceivedAnimatedEmoticon)},
        {"emoticon", n::kSendEmoticon, {"u", "alice", url}, 2, relayed(n::kReceivedEmoticon)},
        {"chat time",
         n::kChatTime,
         {std::string(kMaxChatTimeChars, '9')},
         0,
         relayed(n::kChatTimeRelay)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the join comes from a newcomer; the rest from alice, who has joined.
        auto send = [&](std::vector<std::string> fields) {
            RawClient& from = c.name == n::kUserJoin ? connect() : alice;
            const std::size_t lines = view_.lines.size();
            const std::string before = users().at(0).nickname;
            std::string joined = fields[0];
            for (std::size_t i = 1; i < fields.size(); ++i)
                joined += std::string(kLinkFieldSeparator) + fields[i];
            from.send(c.name, link_text_payload(joined));
            settle(from);
            if (users().at(0).nickname != before) ++renamed;
            return view_.lines.size() - lines;
        };
        std::vector<std::string> over = c.fields;
        over[c.over] += "x";
        const int acted = c.acted();
        EXPECT_EQ(send(over), 0u) << "nothing is logged beyond the bound";
        EXPECT_EQ(c.acted(), acted) << "beyond the bound";
        send(c.fields);
        EXPECT_EQ(c.acted(), acted + 1) << "within the bound";
    }
}

TEST_F(LinkBoundsTest, APayloadOfMoreFieldsThanAnyMessageHasIsNeitherReadNorRelayed) {
    start();
    RawClient& alice = join("alice");
    alice.messages.clear();
    const std::string sep(kLinkFieldSeparator);
    // Two million separators from a newcomer: fourteen megabytes of nothing.
    RawClient& stranger = connect();
    stranger.send(n::kUserJoin, link_text_payload(repeated(sep, 2000000)));
    // As many fields as the bound allows is still relayed (whatever the count), one more not.
    alice.send(n::kSendText, link_text_payload("u" + repeated(sep + "x", kLinkFieldsMax - 1)));
    alice.send(n::kSendText, link_text_payload("u" + repeated(sep + "y", kLinkFieldsMax)));
    settle(alice);
    settle(stranger);
    EXPECT_EQ(users().count(), 1);
    EXPECT_EQ(alice.count(n::kWhoJoined), 0);
    ASSERT_EQ(alice.count(n::kReceivedText), 1);
    EXPECT_EQ(link_payload_text(alice.last(n::kReceivedText)).back(), 'x');
}

// ---- Requests ----------------------------------------------------------------------------------

TEST_F(LinkBoundsTest, ChatAndJoinsGoOnWhileASongDetailIsAwaitedAndRequestsKeepTheirOrder) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    settle();
    hold_song_details();
    alice.messages.clear();
    alice.send(n::kRequestSong, link_fields_payload({"alice", "77"}));
    ASSERT_TRUE(wait([&] { return fake_.request_count() == 1; }));
    bob.send(n::kRequestSong, link_fields_payload({"bob", "78"}));
    bob.send(n::kSendText, link_fields_payload({"u", "bob", "while the service thinks"}));
    ASSERT_TRUE(wait([&] { return alice.count(n::kReceivedText) == 1; }));
    RawClient& carol = join("carol");
    EXPECT_EQ(carol.count(n::kRequestListEmpty), 1);
    EXPECT_EQ(service_->requests_waiting(), 2);
    EXPECT_EQ(service_->requests().count(), 0);

    release_song_details();
    ASSERT_TRUE(wait([&] { return service_->requests().count() == 2; }));
    EXPECT_EQ(queue_ids(), (Names{"77", "78"}));
    EXPECT_EQ(service_->requests_waiting(), 0);
    // Each row went out as it came: first the queue of one, then of two.
    ASSERT_TRUE(wait([&] { return alice.count(n::kRequestList) == 2; }));
    EXPECT_EQ(parse_request_list_payload(alice.last(n::kRequestList)).front().requester, "alice");
}

TEST_F(LinkBoundsTest, TheRequestIntervalHoldsForEachListenerOnTheServerToo) {
    start();
    service_->set_request_interval("30");
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    ASSERT_EQ(service_->announced_interval(), std::chrono::seconds(30));
    // A few at once pass (the client's own checks may bunch honest ones), then no more.
    send_requests(alice, kRequestIntervalBurst + 2);
    ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
    EXPECT_EQ(service_->requests().count(), kRequestIntervalBurst);
    // Another listener has an interval of its own.
    send_requests(bob, 1, 200);
    ASSERT_TRUE(wait([&] { return service_->requests().count() == kRequestIntervalBurst + 1; }));

    // The burst runs 90 s ahead; a request may come the margin (7.5 s of 30) early.
    struct Step {
        int seconds_later;
        int taken;  // of two requests sent then
    } steps[] = {{22, 0}, {1, 1}, {60, 2}, {10, 0}};
    int rows = service_->requests().count();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.seconds_later);
        now_ += std::chrono::seconds(step.seconds_later);
        send_requests(alice, 2, 300);
        ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
        EXPECT_EQ(service_->requests().count(), rows + step.taken);
        rows = service_->requests().count();
    }

    // No interval, once the listeners are told: nothing held back.
    service_->set_request_interval("");
    service_->apply_request_interval();
    send_requests(alice, kRequestIntervalBurst + 2, 700);
    ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
    EXPECT_EQ(service_->requests().count(), rows + kRequestIntervalBurst + 2);
}

// The operator types another interval in the settings panel and closes it without 保存: the
// listeners still keep to the one they were told, and so does the server.
TEST_F(LinkBoundsTest, RequestsKeepToTheIntervalTheListenersWereToldNotToOneTypedSince) {
    struct Case {
        const char* told;
        const char* typed;
        int spacing_ms;
        int rows;  // of five requests
    } cases[] = {
        {"5", "30", 5000, 5},  // all five, though the typed value would refuse two
        {"5", "", 5000, 5},
        {"30", "5", 5000, 3},  // the burst, then nothing until 30 s have passed
        {"", "30", 1000, 5},
    };
    start();
    int rows = 0;
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("told ") + c.told + ", typed " + c.typed);
        service_->set_request_interval(c.told);
        RawClient& listener = join("alice");  // a new listener, told the interval on joining
        service_->set_request_interval(c.typed);
        for (int i = 0; i < 5; ++i) {
            if (i > 0) now_ += std::chrono::milliseconds(c.spacing_ms);
            ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
            send_requests(listener, 1, id++);
        }
        ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
        EXPECT_EQ(service_->requests().count(), rows + c.rows);
        rows = service_->requests().count();
        now_ += std::chrono::hours(1);
    }
}

// After a burst of three, requests one interval apart are all taken, also when the network
// brings them a little early; only those well ahead of the interval are refused.
TEST_F(LinkBoundsTest, AfterABurstRequestsOneIntervalApartAreTakenEveryTime) {
    struct Case {
        int spacing_ms;
        int taken;  // of seven after the burst
    } cases[] = {
        {5000, 7},
        {4990, 7},
        {9000, 7},
        // Steadily ahead: held to one per interval, the margin used up once.
        {4500, 6},
        {2500, 3},
    };
    start();
    service_->set_request_interval("5");
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing_ms);
        RawClient& listener = join("alice");
        const int before = service_->requests().count();
        send_requests(listener, kRequestIntervalBurst, id);
        id += kRequestIntervalBurst;
        for (int i = 0; i < 7; ++i) {
            now_ += std::chrono::milliseconds(c.spacing_ms);
            // Each in before the next: only the interval may refuse one.
            ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
            send_requests(listener, 1, id++);
        }
        ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
        EXPECT_EQ(service_->requests().count(), before + kRequestIntervalBurst + c.taken);
        now_ += std::chrono::hours(1);
    }
}

TEST_F(LinkBoundsTest, ARefusedRequestIsLoggedWithTheListenersNameOncePerInterval) {
    start();
    service_->set_request_interval("30");
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    const auto refusals = [&](std::string_view who) {
        const std::string line = "【系统】" + std::string(who) + " 点歌过于频繁（时间间隔30秒）";
        int count = 0;
        for (const std::string& l : view_.lines) count += l.starts_with(line) ? 1 : 0;
        return count;
    };
    send_requests(alice, kRequestIntervalBurst + 3, 100);
    EXPECT_EQ(refusals("alice"), 1);
    EXPECT_TRUE(view_.logged("【系统】alice 点歌过于频繁（时间间隔30秒），未加入点歌列表：103"));
    send_requests(bob, kRequestIntervalBurst + 1, 200);
    EXPECT_EQ(refusals("bob"), 1);
    // Within the interval of the last line: refused without another.
    now_ += std::chrono::seconds(20);
    send_requests(alice, 1, 300);
    EXPECT_EQ(refusals("alice"), 1);
    // Once the interval has passed, the next refusal is told again.
    now_ += std::chrono::seconds(20);
    send_requests(alice, 2, 400);
    ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
    EXPECT_EQ(refusals("alice"), 2);
    EXPECT_EQ(service_->requests().count(), 2 * kRequestIntervalBurst + 1);
}

TEST_F(LinkBoundsTest, OnlySoManyRequestsOfOneListenerWaitForTheirDetails) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    hold_song_details();
    send_requests(alice, kMaxPendingRequestsPerListener + 5);
    EXPECT_EQ(service_->requests_waiting(), kMaxPendingRequestsPerListener);
    send_requests(bob, 1, 900);
    EXPECT_EQ(service_->requests_waiting(), kMaxPendingRequestsPerListener + 1);

    release_song_details();
    ASSERT_TRUE(wait([&] { return service_->requests_waiting() == 0; }));
    EXPECT_EQ(service_->requests().count(), kMaxPendingRequestsPerListener + 1);
    EXPECT_EQ(queue_ids().back(), "900");
    // Once they are in, the listener may ask again.
    send_requests(alice, 1, 600);
    ASSERT_TRUE(
        wait([&] { return service_->requests().count() == kMaxPendingRequestsPerListener + 2; }));
}

// ---- Pictures, names and connections -------------------------------------------------------

// Base64 text of bytes that do not compress, as a client's picture is.
std::string picture_text(std::size_t bytes, unsigned seed) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(bytes, 'A');
    for (char& c : text) {
        seed = seed * 1103515245u + 12345u;
        c = kAlphabet[(seed >> 16) % 64];
    }
    return text;
}

TEST_F(LinkBoundsTest, APictureIsRelayedAsItCameAndItsSendersNextLineFollowsIt) {
    start();
    RawClient& alice = join("alice");
    RawClient& bob = join("bob");
    bob.messages.clear();
    // Large enough on the wire to be taken apart and compressed again off the window thread.
    const Bytes picture =
        link_fields_payload({"http://127.0.0.1/a.png", "alice", picture_text(300 * 1024, 3)});
    ASSERT_GT(build_link_message(n::kSendPicture, picture).size(), kWorkerMessageBytes);
    const Bytes line = link_fields_payload({"http://127.0.0.1/a.png", "alice", "看这张"});
    alice.send(n::kSendPicture, picture);
    alice.send(n::kSendText, line);
    // Beyond a bound, a picture as large is not relayed, checked where it is taken apart.
    alice.send(n::kSendPicture,
               link_fields_payload({"http://127.0.0.1/a.png", repeated("名", kMaxNicknameChars + 1),
                                    picture_text(300 * 1024, 4)}));
    settle(alice);
    EXPECT_EQ(bob.names(),
              (Names{std::string(n::kReceivedPicture), std::string(n::kReceivedText)}));
    EXPECT_EQ(bob.last(n::kReceivedPicture), picture);
    EXPECT_EQ(bob.last(n::kReceivedText), line);
    EXPECT_EQ(alice.count(n::kReceivedPicture), 1);
}

TEST_F(LinkBoundsTest, ALineBreakInANameNeverReachesTheOnlineUserList) {
    start();
    RawClient& bob = join("bob");
    join("x\n【系统】服务端已关闭\r");
    ASSERT_TRUE(wait(
        [&] { return parse_online_user_list_payload(bob.last(n::kOnlineUsers)).size() == 2; }));
    EXPECT_EQ(parse_online_user_list_payload(bob.last(n::kOnlineUsers)),
              (Names{"x 【系统】服务端已关闭 ", "bob"}));
    // The row keeps the name as it came, and what listeners relay goes on unchanged.
    EXPECT_EQ(users().at(1).nickname, "x\n【系统】服务端已关闭\r");
    const Bytes line = link_fields_payload({"http://127.0.0.1/b.png", "bob", "第一行\n第二行"});
    bob.messages.clear();
    bob.send(n::kSendText, line);
    settle(bob);
    EXPECT_EQ(bob.last(n::kReceivedText), line);
}

TEST_F(LinkBoundsTest, ConnectionsBeyondTheBoundOfAnAddressAreRefusedInOneLogLine) {
    own_service_.reset();
    LinkOptions options = testing::loopback_link_options();
    options.max_connections_per_address = 2;
    options.refusal_quiet = std::chrono::milliseconds(100);
    make_service(view_, options);
    start();
    RawClient& alice = join("alice");
    join("bob");
    // Every client of the test comes from 127.0.0.1.
    RawClient& third = connect();
    RawClient& fourth = connect();
    ASSERT_TRUE(wait([&] { return third.closed_by_server() && fourth.closed_by_server(); }));
    ASSERT_TRUE(
        wait([&] { return view_.logged("【系统】来自127.0.0.1的连接已达2个，拒绝了2个新连接"); }));
    settle(alice);
    EXPECT_EQ(users().count(), 2);
    int refusals = 0;
    for (const std::string& l : view_.lines) refusals += l.find("拒绝了") != std::string::npos;
    EXPECT_EQ(refusals, 1);
}

}  // namespace
}  // namespace quarvel
