// The request object against the local test server: what goes out, what
// comes back, and that every failure ends quickly with nothing.
#include "platform/http/http_request_object.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/http/http_transfer.h"
#include "tests/fakes/fake_http_server.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using namespace std::chrono_literals;

// A port on 127.0.0.1 where nobody listens any more.
std::string refused_url() {
    FakeHttpServer gone;
    std::string url = gone.url("/x");
    gone.stop();
    return url;
}

TEST(HttpRequestObject, SendsOnlyTheHeadersItWasGiven) {
    FakeHttpServer server;
    server.serve("/a", FakeResponse::text("hello"));
    HttpRequestObject object;
    ASSERT_TRUE(object.open("POST", server.url("/a?q=1")));
    object.set_request_header("X-One", "1");
    object.set_request_header("x-one", "2");  // replaces, whatever the case
    object.set_request_header("X-Empty", "");
    ASSERT_TRUE(object.send());

    fakes::FakeRequest r = server.last_request();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/a?q=1");
    EXPECT_EQ(r.header_values("X-One"), std::vector<std::string>{"2"});
    EXPECT_FALSE(r.has_header("X-Empty"));
    // Nothing of the transport's own beyond Host and the body length.
    EXPECT_FALSE(r.has_header("Accept"));
    EXPECT_FALSE(r.has_header("Content-Type"));
    EXPECT_FALSE(r.has_header("Expect"));
    EXPECT_FALSE(r.has_header("User-Agent"));
    EXPECT_FALSE(r.has_header("Accept-Encoding"));
    EXPECT_EQ(r.header("Content-Length"), "0");
}

TEST(HttpRequestObject, ReturnsBodyHeadersAndStatusOfAnErrorAnswer) {
    FakeHttpServer server;
    server.serve("/missing", FakeResponse::text("no such song", "text/plain", 404)
                                 .with_header("Set-Cookie", "a=1; Path=/"));
    HttpRequestObject object;
    object.open("GET", server.url("/missing"));
    ASSERT_TRUE(object.send());
    EXPECT_EQ(object.status(), 404);
    EXPECT_EQ(object.status_text(), "Not Found");
    EXPECT_EQ(object.response_body(), "no such song");
    const std::string& headers = object.all_response_headers();
    EXPECT_EQ(headers.find("HTTP/"), std::string::npos);
    EXPECT_NE(headers.find("Content-Type: text/plain\r\n"), std::string::npos);
    EXPECT_NE(headers.find("Set-Cookie: a=1; Path=/\r\n"), std::string::npos);
    EXPECT_EQ(headers.substr(headers.size() - 4), "\r\n\r\n");
}

TEST(HttpRequestObject, SendsBinaryBodyUnchanged) {
    FakeHttpServer server;
    HttpRequestObject object;
    object.open("PUT", server.url("/up"));
    std::string body("a\0b\xff", 4);
    object.send(body);
    EXPECT_EQ(server.last_request().method, "PUT");
    EXPECT_EQ(server.last_request().body, body);
}

TEST(HttpRequestObject, DoesNotDecodeCompressedBodies) {
    FakeHttpServer server;
    std::string gz("\x1f\x8b\x08\x00", 4);
    server.serve("/gz", FakeResponse::bytes(gz).with_header("Content-Encoding", "gzip"));
    HttpRequestObject object;
    object.open("GET", server.url("/gz"));
    ASSERT_TRUE(object.send());
    EXPECT_EQ(object.response_body(), gz);
}

TEST(HttpRequestObject, FollowsRedirectsUnlessSwitchedOff) {
    FakeHttpServer server;
    server.serve("/old", FakeResponse::redirect("/new").with_header("X-Hop", "old"));
    server.serve("/new", FakeResponse::text("moved here"));

    HttpRequestObject follow;
    follow.open("GET", server.url("/old"));
    ASSERT_TRUE(follow.send());
    EXPECT_EQ(follow.status(), 200);
    EXPECT_EQ(follow.response_body(), "moved here");
    EXPECT_EQ(follow.all_response_headers().find("X-Hop"), std::string::npos);

    HttpRequestObject stay;
    stay.set_follow_redirects(false);
    stay.open("GET", server.url("/old"));
    ASSERT_TRUE(stay.send());
    EXPECT_EQ(stay.status(), 302);
    EXPECT_NE(stay.all_response_headers().find("Location: /new"), std::string::npos);
}

TEST(HttpRequestObject, NeverFollowsARedirectOffTheWeb) {
    FakeHttpServer server;
    server.serve("/jump", FakeResponse::redirect("file:///etc/passwd"));
    HttpRequestObject object;
    object.open("GET", server.url("/jump"));
    EXPECT_FALSE(object.send());
    EXPECT_EQ(object.status(), 0);
    EXPECT_EQ(object.response_body(), "");
}

TEST(HttpRequestObject, RefusesEveryUrlThatIsNotHttpOrHttps) {
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "127.0.0.1/x", ""}) {
        SCOPED_TRACE(url);
        HttpRequestObject object;
        EXPECT_FALSE(object.open("GET", url));
        EXPECT_FALSE(object.send());
        EXPECT_EQ(object.status(), 0);
        EXPECT_EQ(object.response_body(), "");
    }
    EXPECT_TRUE(is_http_url("HTTPS://Example.com/"));
}

TEST(HttpRequestObject, RefusedConnectionGivesNothing) {
    HttpRequestObject object;
    object.open("GET", refused_url());
    EXPECT_FALSE(object.send());
    EXPECT_EQ(object.status(), 0);
    EXPECT_EQ(object.response_body(), "");
    EXPECT_EQ(object.all_response_headers(), "");
}

TEST(HttpRequestObject, StalledAnswerEndsAtTheTimeOutWithNothing) {
    FakeHttpServer server;
    FakeResponse late = FakeResponse::text("too late");
    late.delay = 1h;
    server.serve("/late", late);
    HttpRequestObject object;
    object.set_timeouts(100, 100, 100, 100);
    ASSERT_TRUE(object.timeouts().has_value());
    object.open("GET", server.url("/late"));
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(object.send());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);  // bounded, not hung
    EXPECT_EQ(object.status(), 0);
    EXPECT_EQ(object.response_body(), "");
}

TEST(HttpRequestObject, BodyOverTheCapFailsTheRequest) {
    FakeHttpServer server;
    server.set_handler([](const fakes::FakeRequest&) {
        return FakeResponse::bytes(std::string(kMaxHttpResponseBytes + 1, 'x'));
    });
    HttpRequestObject object;
    object.open("GET", server.url("/huge"));
    EXPECT_FALSE(object.send());
    EXPECT_EQ(object.response_body(), "");
    EXPECT_EQ(object.status(), 0);
}

TEST(HttpRequestObject, ProxyCredentialsGoToTheProxyOnly) {
    FakeHttpServer proxy;  // answers as the proxy would after forwarding
    proxy.serve("/song", FakeResponse::text("via proxy"));
    HttpRequestObject object;
    object.set_proxy(HttpRequestObject::kProxyNamed, proxy.host_port());
    object.set_credentials("user", "secret", HttpRequestObject::kCredentialsForProxy);
    object.open("GET", "http://127.0.0.1:9/song");
    object.set_request_header("Proxy-Authorization", "Basic bGVhaw==");  // never sent as given
    ASSERT_TRUE(object.send());
    EXPECT_EQ(object.response_body(), "via proxy");
    fakes::FakeRequest r = proxy.last_request();
    EXPECT_EQ(r.target, "http://127.0.0.1:9/song");
    EXPECT_EQ(r.header_values("Proxy-Authorization"),
              std::vector<std::string>{"Basic dXNlcjpzZWNyZXQ="});
}

TEST(HttpRequestObject, ReadsSlowChunkedAnswersWhole) {
    FakeHttpServer server;
    FakeResponse slow = FakeResponse::text(std::string(5000, 'z'));
    slow.chunked = true;
    slow.piece_size = 700;
    slow.piece_pause = 2ms;
    server.serve("/slow", slow);
    HttpRequestObject object;
    object.open("GET", server.url("/slow"));
    ASSERT_TRUE(object.send());
    EXPECT_EQ(object.response_body(), std::string(5000, 'z'));
}

}  // namespace
}  // namespace quarvel
