// http_request against the local test server: the headers it adds, what it
// leaves out, cookies in and out, redirects, and failures that give nothing.
#include "toolkit/http/http_request.h"

#include <gtest/gtest.h>

#include "base/text/text_encoding.h"
#include "tests/fakes/fake_http_server.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;
using namespace std::chrono_literals;

// Default User-Agent that http_request sends. The tests compare it byte for byte, so a change to
// the default has to be made here as well.
constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Copies the header names in the order they appear in r.headers, duplicates included. A test can
// then check the exact set and order of what went out.
std::vector<std::string> header_names(const FakeRequest& r) {
    std::vector<std::string> names;
    for (const auto& h : r.headers) names.push_back(h.first);
    return names;
}

// A GET with nothing but a URL and method 0. It carries four default headers. It carries nothing
// for a body type, cookies or proxy credentials, because none of those were given.
TEST(HttpRequest, PlainGetSendsTheBrowserDefaults) {
    FakeHttpServer server;
    server.serve("/song/detail", FakeResponse::text("{\"songs\":[]}", "application/json"));
    std::string url = server.url("/song/detail?ids=1");
    // Method 0 selects GET; the range test below maps the other numbers.
    HttpResponse response = http_request(url, 0);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "{\"songs\":[]}");
    FakeRequest r = server.last_request();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/song/detail?ids=1");
    EXPECT_EQ(r.header("Accept"), "*/*");
    // Referer defaults to the whole requested URL, query string included, not just the host.
    EXPECT_EQ(r.header("Referer"), url);
    EXPECT_EQ(r.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(r.header("User-Agent"), kAgent);
    // There is no body on a GET, so no Content-Type. The cookies and proxy fields were left unset,
    // so neither of the next two headers appears.
    EXPECT_FALSE(r.has_header("Content-Type"));
    EXPECT_FALSE(r.has_header("Cookie"));
    EXPECT_FALSE(r.has_header("Proxy-Authorization"));
    EXPECT_EQ(r.body, "");
}

// Method 1 is POST. The form content type is added only when the caller's header text has no
// content type of its own. The name is matched without regard to case, so "content-type" in lower
// case counts as given.
TEST(HttpRequest, PostAddsTheFormContentTypeUnlessTheCallerGaveOne) {
    FakeHttpServer server;
    HttpRequest plain;
    plain.url = server.url("/login");
    // 1 selects POST.
    plain.method = 1;
    plain.body_text = "phone=1&password=2";
    http_request(plain);
    FakeRequest r = server.last_request();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.body, "phone=1&password=2");

    HttpRequest own;
    own.url = server.url("/login");
    own.method = 1;
    own.headers = "content-type: application/json";
    own.body_text = "{}";
    http_request(own);
    r = server.last_request();
    // header_values returns every value of the name. A one-element vector shows the default was
    // not sent beside the caller's value.
    EXPECT_EQ(r.header_values("Content-Type"), std::vector<std::string>{"application/json"});
    // In the raw head, the caller's lower-case name appears as "Content-Type" and the value is
    // unchanged.
    EXPECT_NE(r.raw_head.find("\r\nContent-Type: application/json\r\n"), std::string::npos);
}

// Table of method numbers: 0 GET, 1 POST, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE. Negative numbers
// and 8 or above fall back to GET rather than failing. 2 is checked separately because its answer
// is read differently.
TEST(HttpRequest, MethodsOutsideTheRangeSendGet) {
    FakeHttpServer server;
    struct Case {
        int method;
        const char* verb;
    };
    const Case cases[] = {{-1, "GET"}, {8, "GET"}, {9, "GET"},     {1000, "GET"}, {0, "GET"},
                          {1, "POST"}, {3, "PUT"}, {4, "OPTIONS"}, {5, "DELETE"}, {6, "TRACE"}};
    for (const Case& c : cases) {
        // All cases share one server, so the trace labels each failure with the method number that
        // caused it.
        SCOPED_TRACE(c.method);
        http_request(server.url("/m"), c.method);
        EXPECT_EQ(server.last_request().method, c.verb);
    }
    // HEAD reads no body even when the answer announces one.
    server.serve("/h", FakeResponse::text("body"));
    // Method 2 sends HEAD.
    HttpResponse head = http_request(server.url("/h"), 2);
    EXPECT_EQ(server.last_request().method, "HEAD");
    EXPECT_EQ(head.status, 200);
    // The server answered with the text "body", yet nothing is read for a HEAD request.
    EXPECT_EQ(head.body, "");
}

// How timeout_seconds becomes the four bounds on the request object. When it is absent, 0, or
// negative other than -1, each bound gets 15000 ms. A positive n gives n*1000 ms, for example 3
// gives 3000 ms for resolve, connect, send and receive alike. -1 leaves the object's own bounds as
// they were.
TEST(HttpRequest, TimeOutValueHandedToTheRequestObject) {
    FakeHttpServer server;
    struct Case {
        std::optional<int> seconds;
        std::optional<int> expected_ms;  // empty: set_timeouts not called
    };
    const Case cases[] = {
        {std::nullopt, 15000}, {0, 15000}, {-5, 15000}, {3, 3000}, {1, 1000}, {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds ? std::to_string(*c.seconds) : "not given");
        // A fresh object for each case, so timeouts() shows only what this one call set.
        // reuse_object is what lets the test look inside after http_request returns.
        auto object = std::make_shared<HttpRequestObject>();
        HttpRequest request;
        request.url = server.url("/t");
        request.timeout_seconds = c.seconds;
        request.reuse_object = object;
        http_request(request);
        if (c.expected_ms) {
            ASSERT_TRUE(object->timeouts().has_value());
            int t = *c.expected_ms;
            EXPECT_EQ(object->timeouts()->resolve_ms, t);
            EXPECT_EQ(object->timeouts()->connect_ms, t);
            EXPECT_EQ(object->timeouts()->send_ms, t);
            EXPECT_EQ(object->timeouts()->receive_ms, t);
        } else {
            // With -1, set_timeouts is never called, so the fresh object still has no bounds at
            // all.
            EXPECT_FALSE(object->timeouts().has_value());
        }
    }
}

// A caller's "Connection: keep-alive" line is left out while the other lines of the same text
// still go. "Connection: close" is passed on as given.
TEST(HttpRequest, ConnectionKeepAliveLineIsNeverSent) {
    FakeHttpServer server;
    HttpRequest keep;
    keep.url = server.url("/c");
    keep.headers = "Connection: keep-alive\r\nX-Other: 1";
    http_request(keep);
    // Inequality lets the header be absent or carry another value. The test claims only that
    // keep-alive from the caller is not sent.
    EXPECT_NE(server.last_request().header("Connection"), "keep-alive");
    EXPECT_EQ(server.last_request().header("X-Other"), "1");

    HttpRequest close;
    close.url = server.url("/c");
    close.headers = "Connection: close";
    http_request(close);
    EXPECT_EQ(server.last_request().header("Connection"), "close");
}

// Lines with no colon and empty lines inside the header text are skipped. The lines around them
// still go out, with names recapitalised, for example x-first arrives as X-First.
TEST(HttpRequest, HeaderLinesWithoutColonAreDropped) {
    FakeHttpServer server;
    HttpRequest request;
    request.url = server.url("/h");
    request.headers = "x-first: 1\r\nthis line has no colon\r\n\r\nx-second: 2";
    http_request(request);
    FakeRequest r = server.last_request();
    EXPECT_EQ(r.header("X-First"), "1");
    EXPECT_EQ(r.header("X-Second"), "2");
    // Searching the raw head shows the colonless line is not sent in any form, not just that it
    // fails to parse as a header.
    EXPECT_EQ(r.raw_head.find("this line"), std::string::npos);
}

// A caller's header replaces the default of the same name whatever the case: USER-AGENT leaves
// exactly one User-Agent value. A line feed inside the cookie text does not start a header of its
// own.
TEST(HttpRequest, CallerHeadersReplaceDefaultsAndLineBreaksCannotInject) {
    FakeHttpServer server;
    HttpRequest request;
    request.url = server.url("/h");
    request.headers = "Referer: http://music.example/\r\nUSER-AGENT: Test/1";
    // cookies is optional; here it is given, with a bare LF in the middle.
    request.cookies = std::string("a=1\nX-Injected: yes");
    http_request(request);
    FakeRequest r = server.last_request();
    EXPECT_EQ(r.header("Referer"), "http://music.example/");
    EXPECT_EQ(r.header_values("User-Agent"), std::vector<std::string>{"Test/1"});
    EXPECT_FALSE(r.has_header("X-Injected"));
}

// With both switches off, only Host, the caller's line in its own lower case, and Content-Length
// for the POST remain, in that order. No default header is added, and that includes the form
// content type.
TEST(HttpRequest, DefaultsAndNormalisationCanBeSwitchedOff) {
    FakeHttpServer server;
    HttpRequest request;
    request.url = server.url("/h");
    request.method = 1;
    request.headers = "x-lower: 1";
    request.default_headers = false;
    request.normalise_headers = false;
    http_request(request);
    FakeRequest r = server.last_request();
    EXPECT_EQ(header_names(r), (std::vector<std::string>{"Host", "x-lower", "Content-Length"}));
}

// Only headers named exactly Set-Cookie count, so X-Set-Cookie is ignored. From each one, only the
// leading name=value is kept and attributes such as Path and HttpOnly are dropped. The pairs are
// joined with "; " in the order they arrived.
TEST(HttpRequest, SetCookieLinesBecomeResponseCookies) {
    FakeHttpServer server;
    server.serve("/login", FakeResponse::text("{}")
                               .with_header("Set-Cookie", "MUSIC_U=abc; Path=/; HttpOnly")
                               .with_header("Set-Cookie", "__csrf=x1")
                               .with_header("X-Set-Cookie", "not=this"));
    HttpResponse response = http_request(server.url("/login"), 1);
    EXPECT_EQ(response.response_cookies, "MUSIC_U=abc; __csrf=x1");
    // response_headers holds the raw lines, each ended with CRLF, next to the extracted cookies.
    EXPECT_NE(response.response_headers.find("Set-Cookie: __csrf=x1\r\n"), std::string::npos);

    server.serve("/none", FakeResponse::text("{}"));
    // An answer without Set-Cookie gives an empty string, not an error.
    EXPECT_EQ(http_request(server.url("/none")).response_cookies, "");
}

// A "Cookie: " prefix on the given text is stripped before sending. With merging on, the answer's
// cookies come first and given cookies follow unless the answer named them. So b=3 replaces b=2,
// and a=1 ends the list. The merged string is also written back into request.cookies.
TEST(HttpRequest, GivenCookiesAreSentAndMergedWithTheAnswer) {
    FakeHttpServer server;
    server.serve("/c", FakeResponse::text("ok")
                           .with_header("Set-Cookie", "b=3; Path=/")
                           .with_header("Set-Cookie", "c=deleted; Expires=Thu, 01 Jan 1970"));
    HttpRequest request;
    request.url = server.url("/c");
    request.cookies = std::string("Cookie: a=1; b=2");
    HttpResponse response = http_request(request);
    EXPECT_EQ(server.last_request().header("Cookie"), "a=1; b=2");
    // c, sent back as "deleted" with a 1970 Expires, is left out of the merged result.
    EXPECT_EQ(response.response_cookies, "b=3; a=1");
    EXPECT_EQ(request.cookies, "b=3; a=1");

    HttpRequest no_merge;
    no_merge.url = server.url("/c");
    no_merge.cookies = std::string("a=1");
    no_merge.merge_response_cookies = false;
    response = http_request(no_merge);
    // With merging off, c=deleted is reported like any other cookie, and the caller's cookies
    // field is not rewritten.
    EXPECT_EQ(response.response_cookies, "b=3; c=deleted");
    EXPECT_EQ(no_merge.cookies, "a=1");
}

// By default the 302 is followed and the final 200 answer is returned. With no_redirect the 302
// itself comes back: empty body and the Location line kept in response_headers.
TEST(HttpRequest, RedirectsFollowedOrNot) {
    FakeHttpServer server;
    server.serve("/from", FakeResponse::redirect(server.url("/to")));
    server.serve("/to", FakeResponse::text("arrived"));
    HttpResponse followed = http_request(server.url("/from"));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "arrived");

    HttpRequest request;
    request.url = server.url("/from");
    request.no_redirect = true;
    HttpResponse kept = http_request(request);
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.body, "");
    EXPECT_NE(kept.response_headers.find("Location: " + server.url("/to")), std::string::npos);
}

// A 500 from the server still yields its status and body. Status 0 is reserved for a request that
// got no answer at all.
TEST(HttpRequest, ErrorStatusIsAnAnswerNotAFailure) {
    FakeHttpServer server;
    server.serve("/e", FakeResponse::text("{\"code\":500}", "application/json", 500));
    HttpResponse response = http_request(server.url("/e"));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "{\"code\":500}");
}

// The inner block destroys the server, so its URL names a port that is no longer served.
TEST(HttpRequest, RefusedConnectionGivesEmptyBytesAndStatusZero) {
    std::string url;
    {
        FakeHttpServer gone;
        url = gone.url("/x");
    }
    HttpRequest request;
    request.url = url;
    request.cookies = std::string("a=1");
    HttpResponse response = http_request(request);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.response_headers, "");
    // Even with no answer, the given cookies come back as response_cookies, so a caller that
    // stores them does not lose them.
    EXPECT_EQ(response.response_cookies, "a=1");  // only the given cookies, merged with nothing
}

// The answer is held back for an hour. The call must end through its own timeout and report the
// same empty result as a refused connection.
TEST(HttpRequest, TimeOutGivesEmptyBytesAndStatusZero) {
    FakeHttpServer server;
    FakeResponse late = FakeResponse::text("late");
    late.delay = 1h;
    server.serve("/late", late);
    // A short bound on the object itself, kept by -1, so the test does not sit out 15 s.
    auto object = std::make_shared<HttpRequestObject>();
    // All four bounds are set to 100 ms directly on the object; timeout_seconds -1 below keeps
    // them instead of replacing them with 15000.
    object->set_timeouts(100, 100, 100, 100);
    HttpRequest request;
    request.url = server.url("/late");
    request.timeout_seconds = -1;
    request.reuse_object = object;
    HttpResponse response = http_request(request);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.status, 0);
}

// No server is started: a file URL is refused before any connection, with an empty body and status
// 0.
TEST(HttpRequest, UrlsOtherThanHttpFailAtOnce) {
    HttpResponse response = http_request("file:///etc/passwd");
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.status, 0);
}

// When body_bytes is set, it is sent in place of body_text. The explicit length 3 keeps the zero
// byte in the middle, and the server receives all three bytes.
TEST(HttpRequest, BodyBytesWinOverBodyText) {
    FakeHttpServer server;
    HttpRequest request;
    request.url = server.url("/b");
    request.method = 1;
    request.body_text = "text";
    request.body_bytes = std::string("\x01\x00\x02", 3);
    http_request(request);
    EXPECT_EQ(server.last_request().body, std::string("\x01\x00\x02", 3));
}

// The URL's own address is not what answers. The request is routed to the fake proxy, which serves
// /api, and the body "through" shows the proxy answered.
TEST(HttpRequest, ProxyCredentialsReachOnlyTheProxy) {
    FakeHttpServer proxy;
    proxy.serve("/api", FakeResponse::text("through"));
    auto object = std::make_shared<HttpRequestObject>();
    HttpRequest request;
    request.url = "http://127.0.0.1:9/api";
    request.proxy = proxy.host_port();
    request.proxy_user = "用户";
    request.proxy_password = "pw";
    request.reuse_object = object;
    // reuse_object lets the test read the request headers the object itself was given, after the
    // call.
    HttpResponse response = http_request(request);
    EXPECT_EQ(response.body, "through");
    // Basic credentials of the GBK bytes, offered to the proxy once.
    std::string expected = "Basic " + base64_encode(utf8_to_gbk("用户:pw"));
    // The credential is user and password joined with ':', converted from UTF-8 to GBK,
    // base64-encoded and prefixed with "Basic ". It arrives as exactly one value.
    EXPECT_EQ(proxy.last_request().header_values("Proxy-Authorization"),
              std::vector<std::string>{expected});
    // Not a header of the request itself, which a tunnel would carry to the origin.
    for (const auto& h : object->request_headers()) EXPECT_NE(h.first, "Proxy-Authorization");

    // Without a proxy the credentials go nowhere.
    FakeHttpServer origin;
    // proxy_user and proxy_password without a proxy produce neither Proxy-Authorization nor
    // Authorization at the origin.
    HttpRequest direct;
    direct.url = origin.url("/api");
    direct.proxy_user = "u";
    direct.proxy_password = "p";
    http_request(direct);
    EXPECT_FALSE(origin.last_request().has_header("Proxy-Authorization"));
    EXPECT_FALSE(origin.last_request().has_header("Authorization"));
}

}  // namespace
}  // namespace quarvel
