// The token request against a local stand-in that checks it as the speech service does.
#include "server/core/speech_token.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/runtime/worker_pool.h"
#include "tests/fakes/fake_speech_service.h"
#include "tests/fakes/time_zone.h"
#include "tests/fakes/window_queue.h"

namespace quarvel {
namespace {

using fakes::FakeSpeechService;

constexpr const char* kId = "LTAI5tExampleKeyId";
constexpr const char* kSecret = "Sx8ExampleSecretValue0123456789";

using testing::TimeZone;

class SpeechToken : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service.ok());
        service.add_key(kId, kSecret);
        service.set_next_token("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    }
    FakeSpeechService service;
};

// The service compares the stamp with its own UTC clock: the request must pass wherever the
// server's clock is set, not only at UTC+8.
TEST_F(SpeechToken, IsGrantedWhateverTheLocalTimeZone) {
    for (const char* zone : {"CST-8", "UTC0", "EST5EDT", "NZST-12"}) {
        TimeZone tz(zone);
        EXPECT_EQ(request_speech_token(service.base_url(), kId, kSecret),
                  "f0e1d2c3b4a5968778695a4b3c2d1e0f")
            << zone;
    }
    EXPECT_EQ(service.tokens_issued(), 4);
    EXPECT_TRUE(service.token_refusals().empty());

    const fakes::FakeRequest sent = service.server().last_request();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/");
    EXPECT_EQ(sent.query.rfind("Signature=", 0), 0u);
    EXPECT_NE(sent.query.find("&AccessKeyId=LTAI5tExampleKeyId&Action=CreateToken&"),
              std::string::npos);
    EXPECT_EQ(sent.header("Accep"), "application/json");
    EXPECT_EQ(sent.query.find(kSecret), std::string::npos);
}

TEST_F(SpeechToken, KeysWithBlanksAndSymbolsAreSignedAsTheyAreEncoded) {
    service.add_key("id with blank*~", "secret with blank+/=&");
    EXPECT_FALSE(
        request_speech_token(service.base_url(), "id with blank*~", "secret with blank+/=&")
            .empty());
    EXPECT_TRUE(service.token_refusals().empty());
}

TEST_F(SpeechToken, ARefusedRequestGivesNoToken) {
    EXPECT_EQ(request_speech_token(service.base_url(), kId, "wrong secret"), "");
    EXPECT_EQ(request_speech_token(service.base_url(), "unknown id", kSecret), "");
    EXPECT_EQ(request_speech_token(service.base_url(), "", ""), "");
    EXPECT_EQ(service.token_refusals(),
              (std::vector<std::string>{"SignatureDoesNotMatch", "InvalidAccessKeyId.NotFound",
                                        "InvalidAccessKeyId.NotFound"}));
    EXPECT_EQ(service.tokens_issued(), 0);
}

TEST(SpeechTokenAnswer, OnlyAStringAtTokenIdIsAToken) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"Token":{"Id":"abc","ExpireTime":1}})", "abc"},
        {R"({})", ""},
        {R"({"Token":{}})", ""},
        {R"({"Token":{"Id":12}})", ""},
        {R"({"Token":{"Id":null}})", ""},
        {R"({"Code":"SignatureDoesNotMatch","Message":"x"})", ""},
        {"<html>502 Bad Gateway</html>", ""},
        {"", ""},
        {"this.x = 1; ({\"Token\":{\"Id\":\"run\"}})", ""},
    };
    for (const auto& [answer, token] : cases) EXPECT_EQ(read_speech_token(answer), token) << answer;
    // The text ends at its first zero byte.
    EXPECT_EQ(read_speech_token(std::string("{\"Token\":{\"Id\":\"a\"}}\0garbage", 29)), "a");
}

TEST(SpeechTokenAnswer, NoServiceGivesNoToken) {
    std::string base;
    {
        fakes::FakeHttpServer gone;
        base = gone.base_url();
    }
    EXPECT_EQ(request_speech_token(base, kId, kSecret), "");
}

TEST_F(SpeechToken, RunsOnAWorkerAndComesBackOnTheWindowThread) {
    testing::WindowQueue window;
    runtime::WorkerPool workers(window.poster());
    runtime::Lifetime owner;
    std::string token = "unset";
    bool done = false;
    fetch_speech_token(workers, owner.token(), service.base_url(), kId, kSecret,
                       [&](std::string t) {
                           token = std::move(t);
                           done = true;
                       });
    EXPECT_FALSE(done) << "the caller never waits for the answer";
    ASSERT_TRUE(window.run_until([&] { return done; }));
    EXPECT_EQ(token, "f0e1d2c3b4a5968778695a4b3c2d1e0f");
    EXPECT_EQ(speech_token_log_line(token), "【系统】获取token成功");
    EXPECT_EQ(speech_token_log_line(""),
              "【系统】获取token失败,请更换accessKeyId 或 accessKeySecret");
}

TEST_F(SpeechToken, AnAnswerForAnOwnerThatIsGoneIsDropped) {
    testing::WindowQueue window;
    runtime::WorkerPool workers(window.poster());
    bool done = false;
    {
        runtime::Lifetime owner;
        fetch_speech_token(workers, owner.token(), service.base_url(), kId, kSecret,
                           [&](std::string) { done = true; });
    }
    ASSERT_TRUE(service.server().wait_for_requests(1, std::chrono::seconds(10)));
    for (int i = 0; i < 10000 && workers.busy() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(workers.busy(), 0);
    window.run_pending();
    EXPECT_FALSE(done);
}

}  // namespace
}  // namespace quarvel
