// The plain GET used for pictures, update files and speech audio.
#include "platform/http/http_get.h"

#include <gtest/gtest.h>

#include "platform/http/inet_request.h"
#include "tests/fakes/fake_http_server.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using namespace std::chrono_literals;

TEST(HttpGetBytes, ReturnsTheBodyOfASuccessfulAnswerOnly) {
    FakeHttpServer server;
    std::string picture("\x89PNG\r\n\x1a\n\0\0", 10);
    server.serve("/pic.png", FakeResponse::bytes(picture, "image/png"));
    server.serve("/gone", FakeResponse::text("error page", "text/html", 404));
    server.serve("/moved", FakeResponse::redirect("/pic.png", 301));

    EXPECT_EQ(http_get_bytes(server.url("/pic.png")), picture);
    EXPECT_EQ(http_get_bytes(server.url("/moved")), picture);
    EXPECT_EQ(http_get_bytes(server.url("/gone")), "");
    EXPECT_EQ(http_get_bytes("file:///etc/hostname"), "");
    EXPECT_EQ(server.last_request().method, "GET");
}

TEST(HttpGetBytes, RespectsTheSizeCap) {
    FakeHttpServer server;
    server.serve("/a", FakeResponse::bytes(std::string(1000, 'a')));
    EXPECT_EQ(http_get_bytes(server.url("/a"), 5000, 1000).size(), 1000u);
    EXPECT_EQ(http_get_bytes(server.url("/a"), 5000, 999), "");
}

TEST(HttpGetBytes, GivesUpAfterItsTimeOut) {
    FakeHttpServer server;
    FakeResponse trickle = FakeResponse::bytes(std::string(100, 'x'));
    trickle.piece_size = 1;
    trickle.piece_pause = 50ms;  // the whole body would take five seconds
    server.serve("/trickle", trickle);
    EXPECT_EQ(http_get_bytes(server.url("/trickle"), 300), "");
}

TEST(InetRequest, GivesTheStatusLineWithTheRawHeaders) {
    FakeHttpServer server;
    server.serve("/t", FakeResponse::text("tok").with_header("X-A", "1"));
    InetRequestSpec spec;
    spec.host = "127.0.0.1";
    spec.port = server.port();
    spec.path = "/t?x=1";
    spec.agent = "Agent/1";
    spec.header_text = "Accept: */*\r\nno colon here\r\nX-B: 2";
    InetResult r = inet_request(spec);
    ASSERT_TRUE(r.sent);
    EXPECT_EQ(r.body, "tok");
    EXPECT_EQ(r.raw_headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(r.raw_headers.find("X-A: 1\r\n"), std::string::npos);
    fakes::FakeRequest req = server.last_request();
    EXPECT_EQ(req.target, "/t?x=1");
    EXPECT_EQ(req.header("User-Agent"), "Agent/1");
    EXPECT_EQ(req.header("X-B"), "2");
    EXPECT_EQ(req.raw_head.find("no colon"), std::string::npos);
}

TEST(InetRequest, RejectsAHostThatWouldChangeTheUrl) {
    FakeHttpServer server;
    for (const char* host : {"127.0.0.1/evil", "user@127.0.0.1", "", "127.0.0.1?x"}) {
        SCOPED_TRACE(host);
        InetRequestSpec spec;
        spec.host = host;
        spec.port = server.port();
        EXPECT_FALSE(inet_request(spec).sent);
    }
    EXPECT_EQ(server.request_count(), 0u);
}

}  // namespace
}  // namespace quarvel
