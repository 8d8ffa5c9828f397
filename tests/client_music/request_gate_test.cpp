// The song request gate: the interval rule on an injected monotonic clock, and the whole gate
// against the fake service as one table from (account type, copyright, stream URL, interval) to
// what the listener sees and whether 点播歌曲 goes out.
#include "client/core/music/request_gate.h"

#include <gtest/gtest.h>

#include "client/core/music/song_requester.h"
#include "tests/client_music/music_test_support.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"

namespace quarvel {
namespace {

using fakes::FakeSong;
using music_test::MusicFixture;
using std::chrono::seconds;
using Instant = std::chrono::steady_clock::time_point;

const Instant kStart = Instant{} + std::chrono::hours(100);

TEST(IntervalRule, TheFirstRequestPassesAndARefusedOneDoesNotCount) {
    RequestGate gate;
    EXPECT_EQ(apply_interval_rule(gate, 30, kStart), std::nullopt);
    EXPECT_FALSE(gate.first_request);

    // Ten seconds later: refused with the whole interval, the last time stays.
    EXPECT_EQ(apply_interval_rule(gate, 30, kStart + seconds(10)),
              "点歌时间间隔过快！请30秒后再点！");
    EXPECT_EQ(gate.last_request_time, kStart);

    // A third attempt is measured from the first request: 29 s is still too early, 30 s passes.
    EXPECT_NE(apply_interval_rule(gate, 30, kStart + seconds(29)), std::nullopt);
    EXPECT_EQ(apply_interval_rule(gate, 30, kStart + seconds(30)), std::nullopt);
    EXPECT_EQ(gate.last_request_time, kStart + seconds(30));
    EXPECT_EQ(gate.previous_request_time, kStart);
}

TEST(IntervalRule, WithoutAnIntervalEveryRequestPasses) {
    RequestGate gate;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(apply_interval_rule(gate, 0, kStart), std::nullopt);
}

TEST(IntervalRule, AnIntervalLongerThanTheFirstWaitStillLetsTheFirstRequestThrough) {
    RequestGate gate;
    EXPECT_EQ(apply_interval_rule(gate, 100000, kStart), std::nullopt);
    EXPECT_NE(apply_interval_rule(gate, 100000, kStart + seconds(99999)), std::nullopt);
}

TEST(SendNotice, TheLinksAnswerDecidesTheNotice) {
    EXPECT_EQ(send_notice(true).text, "点歌成功！！");
    EXPECT_TRUE(send_notice(true).success);
    EXPECT_EQ(send_notice(false).text, "点歌失败！！");
    EXPECT_FALSE(send_notice(false).success);
}

class RequestGateTest : public ::testing::Test, public MusicFixture {
  protected:
    GateDecision request(const std::string& song_id, const std::string& nickname) {
        const std::size_t before = view.decisions.size();
        requester.request_song(song_id, nickname);
        EXPECT_TRUE(settle([&] { return view.decisions.size() > before; }));
        return view.decisions.empty() ? GateDecision{} : view.decisions.back();
    }

    RequestGate gate;
    Instant now = kStart;
    SongRequester requester{gate,    link.room(),        link.sender(),         view,
                            workers, service.base_url(), [this] { return now; }};
};

TEST_F(RequestGateTest, OneTableFromAccountAndAnswersToWhatIsShownAndSent) {
    struct Case {
        const char* vip_type;
        const char* copyright;  // the service's "success"; "" for an answer without it
        bool has_url;
        int interval;         // seconds since the last request: 10
        GateOutcome outcome;  // what the listener gets
        const char* text;     // box or notice text
        bool success_icon;
        bool url_asked;
    };
    const Case cases[] = {
        {"0", "true", true, 0, GateOutcome::Send, "", false, true},
        {"0", "true", false, 0, GateOutcome::Notice, "当前歌曲是VIP歌曲！", true, true},
        {"0", "false", true, 0, GateOutcome::Notice, "亲爱的,暂无版权！", false, false},
        {"0", "", true, 0, GateOutcome::Nothing, "", false, false},
        {"0", "null", true, 0, GateOutcome::Nothing, "", false, false},
        {"11", "true", false, 0, GateOutcome::Send, "", false, false},
        {"11", "true", true, 0, GateOutcome::Send, "", false, false},
        {"11", "false", true, 0, GateOutcome::Notice, "亲爱的,暂无版权！", false, false},
        {"11", "", true, 0, GateOutcome::Nothing, "", false, false},
        {"1", "true", true, 0, GateOutcome::Nothing, "", false, false},
        {"", "true", true, 0, GateOutcome::Nothing, "", false, false},
        {"0", "true", true, 10, GateOutcome::Send, "", false, true},
        {"0", "true", true, 11, GateOutcome::TooSoon, "点歌时间间隔过快！请11秒后再点！", false,
         false},
        {"11", "true", true, 60, GateOutcome::TooSoon, "点歌时间间隔过快！请60秒后再点！", false,
         false},
    };
    int song = 0;
    for (const Case& c : cases) {
        const std::string id = std::to_string(9000 + ++song);
        service.add_song({.id = id,
                          .name = "歌" + id,
                          .artists = {"歌手"},
                          .album = "专辑",
                          .mp3 = c.has_url ? "ID3" : "",
                          .copyright = c.copyright});
        // A request passed ten seconds ago.
        gate = RequestGate{};
        gate.first_request = false;
        gate.last_request_time = now - seconds(10);
        link.room().set_request_interval(c.interval);
        link.room().set_server_account("", c.vip_type);
        service.http().clear_requests();

        const GateDecision decision = request(id, "小明");
        const std::string label = std::string(c.vip_type) + "/" + c.copyright + "/" +
                                  (c.has_url ? "url" : "no url") + "/" + std::to_string(c.interval);
        EXPECT_EQ(decision.outcome, c.outcome) << label;
        EXPECT_EQ(decision.song_id, id) << label;
        if (c.outcome == GateOutcome::TooSoon) {
            EXPECT_EQ(decision.message_box, c.text) << label;
            EXPECT_EQ(service.http().request_count(), 0u) << label;
            EXPECT_EQ(gate.last_request_time, now - seconds(10)) << label;
        } else {
            // Whatever the checks gave, the request counts for the next interval.
            EXPECT_EQ(gate.last_request_time, now) << label;
        }
        if (c.outcome == GateOutcome::Notice) {
            EXPECT_EQ(decision.notice, c.text) << label;
            EXPECT_EQ(decision.notice_success, c.success_icon) << label;
        }
        if (c.outcome == GateOutcome::Send) {
            std::string name;
            Bytes payload;
            split_link_message(decision.message, name, payload);
            EXPECT_EQ(name, "点播歌曲") << label;
            EXPECT_EQ(link_payload_fields(payload), (std::vector<std::string>{"小明", id}))
                << label;
        } else {
            EXPECT_TRUE(decision.message.empty()) << label;
        }
        const bool checked = needs_copyright_check(c.vip_type) && c.outcome != GateOutcome::TooSoon;
        EXPECT_EQ(service.requests("/check/music").size(), checked ? 1u : 0u) << label;
        EXPECT_EQ(service.requests("/song/url").size(), c.url_asked ? 1u : 0u) << label;
    }
}

TEST_F(RequestGateTest, TheChecksAskForTheSongAndTheFullBitRate) {
    service.add_song(
        {.id = "186016", .name = "晴天", .artists = {"周杰伦"}, .album = "叶惠美", .mp3 = "ID3"});
    ASSERT_EQ(request("186016", "小明").outcome, GateOutcome::Send);
    EXPECT_EQ(service.requests("/check/music").at(0).query, "id=186016");
    EXPECT_EQ(service.requests("/song/url").at(0).query, "id=186016&br=320000");
}

TEST_F(RequestGateTest, AnIdThatIsNotANumberCannotAddParameters) {
    const GateDecision decision = request("1&br=128000", "小明");
    EXPECT_EQ(decision.outcome, GateOutcome::Notice);  // the fake knows no such song
    const auto checks = service.requests("/check/music");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].query, "id=1%26br%3D128000");
}

TEST_F(RequestGateTest, AnUnreachableServiceIsReportedSendsNothingAndStillCounts) {
    link.room().set_request_interval(5);
    service.set_fault("/check/music", fakes::PathFault::Drop);
    EXPECT_EQ(request("1", "小明").outcome, GateOutcome::Nothing);
    EXPECT_EQ(view.unreachable, (std::vector<std::string>{service.base_url()}));
    now += seconds(1);
    EXPECT_EQ(request("1", "小明").outcome, GateOutcome::TooSoon);
    EXPECT_EQ(view.unreachable.size(), 1u);
}

TEST_F(RequestGateTest, AnswersForAGoneRequesterAreDropped) {
    service.add_song({.id = "8", .name = "歌", .artists = {"甲"}, .album = "辑", .mp3 = "ID3"});
    service.delay("/check/music", std::chrono::milliseconds(100));
    {
        SongRequester short_lived(gate, link.room(), link.sender(), view, workers,
                                  service.base_url(), [this] { return now; });
        short_lived.request_song("8", "小明");
    }
    ASSERT_TRUE(drain());
    EXPECT_TRUE(view.decisions.empty());
}

}  // namespace
}  // namespace quarvel
