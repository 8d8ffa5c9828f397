// Checks the test server itself with a bare libcurl client, so the suites
// that rely on it can trust what it records and sends.
#include "tests/fakes/fake_http_server.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace quarvel::fakes {
namespace {

struct Fetched {
    long status = 0;
    std::string body;
    std::string headers;
    CURLcode code = CURLE_OK;
};

size_t append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

Fetched fetch(const std::string& url, const std::string& range = {}, const std::string& post = {},
              long timeout_ms = 5000, bool keep_handle_for_second = false) {
    Fetched f;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &f.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
    if (!post.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.c_str());
    f.code = curl_easy_perform(curl);
    if (keep_handle_for_second) {
        f.body.clear();
        f.code = curl_easy_perform(curl);
    }
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
    curl_easy_cleanup(curl);
    return f;
}

TEST(FakeHttpServer, ASecondHostListensOnAnotherLoopbackAddressOnly) {
    FakeHttpServer other("127.0.0.2");
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other.base_url(), "http://127.0.0.2:" + std::to_string(other.port()));
    other.serve("/a", FakeResponse::text("from the second host"));
    EXPECT_EQ(fetch(other.url("/a")).body, "from the second host");
    for (const char* outside : {"10.0.0.1", "0.0.0.0", "not an address"}) {
        FakeHttpServer refused{std::string(outside)};
        EXPECT_FALSE(refused.ok()) << outside;
    }
}

TEST(FakeHttpServer, ServesScriptedPathAndRecordsTheRequest) {
    FakeHttpServer server;
    ASSERT_TRUE(server.ok());
    server.serve("/song/detail", FakeResponse::text("{\"code\":200}", "application/json"));

    Fetched f = fetch(server.url("/song/detail?ids=42&x=%E4"), {}, "a=1&b=2");
    EXPECT_EQ(f.code, CURLE_OK);
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, "{\"code\":200}");
    EXPECT_NE(f.headers.find("Content-Type: application/json"), std::string::npos);

    ASSERT_EQ(server.request_count(), 1u);
    FakeRequest r = server.last_request();
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/song/detail");
    EXPECT_EQ(r.query, "ids=42&x=%E4");
    EXPECT_EQ(r.query_value("ids"), "42");
    EXPECT_EQ(r.query_value("x"), "%E4");
    EXPECT_EQ(r.query_value("missing"), "");
    EXPECT_EQ(r.body, "a=1&b=2");
    EXPECT_EQ(r.header("host"), server.host_port());
    EXPECT_EQ(r.header("CONTENT-TYPE"), "application/x-www-form-urlencoded");
}

TEST(FakeHttpServer, UnknownPathGoesToHandlerOr404) {
    FakeHttpServer server;
    EXPECT_EQ(fetch(server.url("/nothing")).status, 404);
    server.set_handler([](const FakeRequest&) -> FakeResponse { throw 1; });
    EXPECT_EQ(fetch(server.url("/throws")).status, 500);

    server.set_handler(
        [](const FakeRequest& r) { return FakeResponse::text("echo " + r.path + " " + r.query); });
    Fetched f = fetch(server.url("/any/where?q=1"));
    EXPECT_EQ(f.status, 200);
    EXPECT_EQ(f.body, "echo /any/where q=1");
}

TEST(FakeHttpServer, AnswersRangeRequestsOnAServedBody) {
    FakeHttpServer server;
    FakeResponse r = FakeResponse::bytes("0123456789");
    r.ranges = true;
    server.serve("/song.mp3", r);

    struct Case {
        const char* range;
        long status;
        const char* body;
        const char* content_range;
    };
    const Case cases[] = {
        {"", 200, "0123456789", nullptr},
        {"2-5", 206, "2345", "Content-Range: bytes 2-5/10"},
        {"7-", 206, "789", "Content-Range: bytes 7-9/10"},
        {"-3", 206, "789", "Content-Range: bytes 7-9/10"},
        {"8-100", 206, "89", "Content-Range: bytes 8-9/10"},
        {"10-", 416, "", "Content-Range: bytes */10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        Fetched f = fetch(server.url("/song.mp3"), c.range);
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.body, c.body);
        if (c.content_range) {
            EXPECT_NE(f.headers.find(c.content_range), std::string::npos);
        }
        EXPECT_NE(f.headers.find("Accept-Ranges: bytes"), std::string::npos);
    }
}

TEST(FakeHttpServer, SlowChunkedDeliveryArrivesWhole) {
    FakeHttpServer server;
    FakeResponse r = FakeResponse::bytes(std::string(1000, 'x') + "end");
    r.piece_size = 100;
    r.piece_pause = std::chrono::milliseconds(1);
    r.chunked = true;
    server.serve("/slow", r);
    Fetched f = fetch(server.url("/slow"));
    EXPECT_EQ(f.code, CURLE_OK);
    EXPECT_EQ(f.body, std::string(1000, 'x') + "end");
    EXPECT_NE(f.headers.find("Transfer-Encoding: chunked"), std::string::npos);
}

TEST(FakeHttpServer, KeepsConnectionsAliveAcrossRequests) {
    FakeHttpServer server;
    server.serve("/a", FakeResponse::text("A"));
    Fetched f = fetch(server.url("/a"), {}, {}, 5000, true);
    EXPECT_EQ(f.body, "A");
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.connection_count(), 1u);
}

TEST(FakeHttpServer, DelayedAnswerLetsClientTimeOutAndStopDoesNotWait) {
    FakeHttpServer server;
    FakeResponse r = FakeResponse::text("late");
    r.delay = std::chrono::hours(1);
    server.serve("/late", r);
    Fetched f = fetch(server.url("/late"), {}, {}, 100);
    EXPECT_EQ(f.code, CURLE_OPERATION_TIMEDOUT);
    server.stop();  // must not sit out the hour, whether the request arrived or not
    server.stop();
}

TEST(FakeHttpServer, StopCutsAConnectionWaitingForItsAnswer) {
    FakeHttpServer server;
    FakeResponse r = FakeResponse::text("never");
    r.delay = std::chrono::hours(1);
    server.serve("/hang", r);
    Fetched f;
    std::thread client([&] { f = fetch(server.url("/hang"), {}, {}, 60000); });
    ASSERT_TRUE(server.wait_for_requests(1, std::chrono::seconds(5)));
    server.stop();
    client.join();
    EXPECT_NE(f.code, CURLE_OK);
    EXPECT_EQ(f.body, "");
}

TEST(FakeHttpServer, RawAndDroppedAnswers) {
    FakeHttpServer server;
    FakeResponse raw;
    raw.raw = "HTTP/1.1 200 OK\r\nX-Odd: 1\r\nContent-Length: 2\r\n\r\nhi";
    server.serve("/raw", raw);
    FakeResponse dropped;
    dropped.drop = true;
    server.serve("/drop", dropped);

    Fetched f = fetch(server.url("/raw"));
    EXPECT_EQ(f.body, "hi");
    EXPECT_NE(f.headers.find("X-Odd: 1"), std::string::npos);
    EXPECT_NE(fetch(server.url("/drop")).code, CURLE_OK);
}

TEST(FakeHttpServer, ServesAsAProxyTarget) {
    FakeHttpServer server;
    server.serve("/via/proxy", FakeResponse::text("proxied"));
    Fetched f;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, "http://127.0.0.1:1/via/proxy?x=1");
    curl_easy_setopt(curl, CURLOPT_PROXY, server.host_port().c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, "u:p");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    EXPECT_EQ(f.body, "proxied");
    FakeRequest r = server.last_request();
    EXPECT_EQ(r.target, "http://127.0.0.1:1/via/proxy?x=1");
    EXPECT_EQ(r.path, "/via/proxy");
    EXPECT_EQ(r.query, "x=1");
    EXPECT_EQ(r.header("Proxy-Authorization"), "Basic dTpw");
}

}  // namespace
}  // namespace quarvel::fakes
