// http_request_wininet and its URL helpers against the local test server.
#include <gtest/gtest.h>

#include "base/text/text_encoding.h"
#include "tests/fakes/fake_http_server.h"
#include "toolkit/http/http_request.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;

// http_request_wininet sends the same default headers and agent text as http_request. Its status
// stays 0 even on a 200 answer, so only the body and headers show whether it worked.
TEST(HttpRequestWininet, PlainGetSendsDefaultsAndTheAgent) {
    FakeHttpServer server;
    server.serve("/pic", FakeResponse::bytes("PNGDATA", "image/png"));
    std::string url = server.url("/pic?size=100");
    // Body bytes of an image type come back unchanged as the response body.
    HttpResponse response = http_request_wininet(url);
    EXPECT_EQ(response.body, "PNGDATA");
    EXPECT_EQ(response.status, 0);  // this function reports no status
    FakeRequest r = server.last_request();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/pic?size=100");
    EXPECT_EQ(r.header("Accept"), "*/*");
    EXPECT_EQ(r.header("Referer"), url);
    EXPECT_EQ(r.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)");
    EXPECT_FALSE(r.has_header("Content-Type"));
    EXPECT_EQ(r.body, "");
}

// The caller's lines go out first, each name recapitalised at every dash-separated word, for
// example x-acs-version becomes X-Acs-Version. Defaults follow only for names the caller did not
// give. The caller's user-agent therefore replaces the default and keeps the caller's position in
// the list.
TEST(HttpRequestWininet, CallerLinesAreNormalisedAndDefaultsFollowThem) {
    FakeHttpServer server;
    HttpRequest request;
    request.url = server.url("/token");
    request.headers = "x-acs-version: 2019-02-28\r\nuser-agent: Speech/2";
    http_request_wininet(request);
    FakeRequest r = server.last_request();
    std::vector<std::string> names;
    for (const auto& h : r.headers) names.push_back(h.first);
    // Ours in order: the caller's lines first, then the defaults.
    std::vector<std::string> expected = {"X-Acs-Version", "User-Agent", "Accept", "Referer",
                                         "Accept-Language"};
    std::vector<std::string> ours;
    for (const auto& n : names)
        if (n != "Host") ours.push_back(n);
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(r.header("User-Agent"), "Speech/2");
}

// For a POST, body_text is converted to GBK before it is sent, and the converted bytes are stored
// back in request.body_bytes. The form content type is added as in http_request.
TEST(HttpRequestWininet, PostSendsTheBodyAsGbkAndWritesItBack) {
    FakeHttpServer server;
    HttpRequest request;
    request.url = server.url("/form");
    request.method = 1;
    request.body_text = "name=中";
    http_request_wininet(request);
    FakeRequest r = server.last_request();
    EXPECT_EQ(r.method, "POST");
    // Two GBK bytes take the place of the three-byte UTF-8 character; the ASCII part is unchanged.
    EXPECT_EQ(r.body, "name=\xD6\xD0");
    EXPECT_EQ(request.body_bytes, "name=\xD6\xD0");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");

    // GET sends no body, whatever was given.
    HttpRequest get;
    get.url = server.url("/form");
    get.body_text = "ignored";
    http_request_wininet(get);
    EXPECT_EQ(server.last_request().body, "");
    EXPECT_EQ(get.body_bytes, "");
}

// Merging puts the answer's cookies first in arrival order (b=3, d=4), then given cookies whose
// names did not come back. a=1 stays; b=2 is dropped because b came back. The result is written
// into request.cookies too.
TEST(HttpRequestWininet, CookiesGoOutAndComeBackMerged) {
    FakeHttpServer server;
    server.serve("/c", FakeResponse::text("ok")
                           .with_header("Set-Cookie", "b=3; Path=/")
                           .with_header("Set-Cookie", "d=4"));
    HttpRequest request;
    request.url = server.url("/c");
    request.cookies = std::string("a=1; b=2");
    HttpResponse response = http_request_wininet(request);
    EXPECT_EQ(server.last_request().header("Cookie"), "a=1; b=2");
    EXPECT_EQ(response.response_cookies, "b=3; d=4; a=1");
    EXPECT_EQ(request.cookies, "b=3; d=4; a=1");

    // With no given cookies, only the answer's two remain.
    HttpResponse plain = http_request_wininet(server.url("/c"));
    EXPECT_EQ(plain.response_cookies, "b=3; d=4");
    // Unlike http_request, these response_headers begin with the status line; rfind at position 0
    // is a prefix test.
    EXPECT_EQ(plain.response_headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

// Each case places CR, LF or CR LF where it could split a line: in the cookie text, after a
// "Cookie:" prefix, or inside a header value. The text after the break must not be sent at all,
// yet the request must still go out with its defaults.
TEST(HttpRequestWininet, LineBreaksInCookiesOrHeadersCannotAddHeaders) {
    FakeHttpServer server;
    struct Case {
        const char* name;
        std::string cookies;
        std::string headers;
    };
    const Case cases[] = {
        {"cookie with CR LF", "a=1\r\nX-Evil: 1", ""},
        {"cookie with a bare LF", "a=1\nX-Evil: 1", ""},
        {"cookie with a bare CR", "a=1\rX-Evil: 1", ""},
        {"cookie given as a whole line", "Cookie: a=1\r\nX-Evil: 1", ""},
        {"header value with a bare LF", "", "X-Ok: 1\nX-Evil: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.url = server.url("/c");
        // Cookies are set only when the case has some, so the header-value case runs with cookies
        // unset rather than empty.
        if (!c.cookies.empty()) request.cookies = c.cookies;
        request.headers = c.headers;
        http_request_wininet(request);
        FakeRequest r = server.last_request();
        EXPECT_FALSE(r.has_header("X-Evil"));
        // Searching the raw head proves the text after the break was dropped, not just folded into
        // another header's value.
        EXPECT_EQ(r.raw_head.find("X-Evil"), std::string::npos);
        EXPECT_EQ(r.header("Accept-Language"), "zh-cn");  // the rest of the request still goes
    }
}

// The fake server sends raw bytes whose header lines end with bare LF, except one with CRLF. Both
// functions must still find both cookies and report every header line ended with CRLF, closed by
// an empty CRLF line.
TEST(HttpResponseHeaders, BareLineFeedLinesAreReadLikeCrLfLines) {
    FakeHttpServer server;
    FakeResponse answer;
    answer.raw = std::string(
        "HTTP/1.1 200 OK\nSet-Cookie: a=1; Path=/\nX-Mixed: 1\r\nSet-Cookie: b=2\n"
        "Content-Length: 2\n\nok");
    server.serve("/lf", answer);
    const std::string expected_headers =
        "Set-Cookie: a=1; Path=/\r\nX-Mixed: 1\r\nSet-Cookie: b=2\r\nContent-Length: 2\r\n\r\n";

    HttpResponse plain = http_request(server.url("/lf"));
    EXPECT_EQ(plain.body, "ok");
    // http_request's header text starts at the first header, without the status line.
    EXPECT_EQ(plain.response_headers, expected_headers);
    EXPECT_EQ(plain.response_cookies, "a=1; b=2");

    HttpResponse inet = http_request_wininet(server.url("/lf"));
    EXPECT_EQ(inet.body, "ok");
    // http_request_wininet's header text includes the status line, rewritten with CRLF.
    EXPECT_EQ(inet.response_headers, "HTTP/1.1 200 OK\r\n" + expected_headers);
    EXPECT_EQ(inet.response_cookies, "a=1; b=2");

    // Header text handed over with either line end gives the same cookies.
    EXPECT_EQ(response_cookies_from_headers("Set-Cookie: a=1; Path=/\nSet-Cookie: b=2\n"),
              "a=1; b=2");
    // A last line with no line end still yields its cookie.
    EXPECT_EQ(response_cookies_from_headers("Set-Cookie: a=1\r\nSet-Cookie: b=2"), "a=1; b=2");
}

// With a 5000-byte header, http_request_wininet still reads the body but reports no header text.
// The cookies it would have drawn from that text are empty as well.
TEST(HttpRequestWininet, OversizedHeaderBlockIsLeftEmpty) {
    FakeHttpServer server;
    server.serve("/big", FakeResponse::text("body")
                             .with_header("Set-Cookie", "a=1")
                             .with_header("X-Padding", std::string(5000, 'p')));
    HttpResponse response = http_request_wininet(server.url("/big"));
    EXPECT_EQ(response.body, "body");
    EXPECT_EQ(response.response_headers, "");
    EXPECT_EQ(response.response_cookies, "");
}

// The Location here is a bare path, "/to", which has to be resolved against the server before it
// can be followed.
TEST(HttpRequestWininet, RedirectsFollowedOrNot) {
    FakeHttpServer server;
    server.serve("/from", FakeResponse::redirect("/to"));
    server.serve("/to", FakeResponse::text("arrived"));
    EXPECT_EQ(http_request_wininet(server.url("/from")).body, "arrived");
    HttpRequest request;
    request.url = server.url("/from");
    request.no_redirect = true;
    HttpResponse kept = http_request_wininet(request);
    EXPECT_EQ(kept.body, "");
    // no_redirect returns the 302 answer with an empty body; the prefix test checks the status
    // line that starts response_headers.
    EXPECT_EQ(kept.response_headers.rfind("HTTP/1.1 302", 0), 0u);
}

// The server is gone once the inner block ends. Both body and header text come back empty, and
// nothing is thrown.
TEST(HttpRequestWininet, RefusedConnectionGivesNothing) {
    std::string url;
    {
        FakeHttpServer gone;
        url = gone.url("/x");
    }
    HttpResponse response = http_request_wininet(url);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.response_headers, "");
}

// url_host drops scheme and path and lower-cases the host. With true it appends the port text
// exactly as written, even when it is empty or not a number. url_port gives that number, 443 for
// https in any case, 80 otherwise, and 0 for empty or non-numeric port text. url_path keeps case
// and query and gives "/" when there is none. A URL without a scheme reads like http.
TEST(UrlParts, HostPortAndPath) {
    struct Case {
        const char* url;
        const char* host;
        const char* host_port;
        int port;
        const char* path;
    };
    const Case cases[] = {
        {"http://Music.Example.COM:3000/Song/Detail?ids=1", "music.example.com",
         "music.example.com:3000", 3000, "/Song/Detail?ids=1"},
        {"https://nls.example.com/token", "nls.example.com", "nls.example.com", 443, "/token"},
        {"HTTPS://a.example", "a.example", "a.example", 443, "/"},
        {"http://a.example", "a.example", "a.example", 80, "/"},
        {"a.example/x/y", "a.example", "a.example", 80, "/x/y"},
        {"A.example:8080", "a.example", "a.example:8080", 8080, "/"},
        {"http://a.example:/x", "a.example", "a.example:", 0, "/x"},
        {"http://a.example:port/x", "a.example", "a.example:port", 0, "/x"},
        {"http://a.example/p?q=http://b/", "a.example", "a.example", 80, "/p?q=http://b/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(url_host(c.url), c.host);
        EXPECT_EQ(url_host(c.url, true), c.host_port);
        EXPECT_EQ(url_port(c.url), c.port);
        EXPECT_EQ(url_path(c.url), c.path);
    }
}

}  // namespace
}  // namespace quarvel
