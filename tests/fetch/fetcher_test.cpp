// The bounded fetch of addresses from peers and services, against local fake hosts.
#include "toolkit/fetch/fetcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/picture_bytes.h"
#include "tests/fakes/window_queue.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using std::chrono::milliseconds;

// The threads this process has now.
int thread_count() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

class FetcherTest : public ::testing::Test {
  protected:
    std::unique_ptr<Fetcher> make(FetchOptions options = {}) {
        return std::make_unique<Fetcher>(window.poster(), options);
    }
    // Fetches one address and runs the window queue until its result is in.
    std::optional<FetchResult> get(Fetcher& fetcher, const std::string& url, bool picture) {
        std::optional<FetchResult> result;
        auto done = [&](const FetchResult& r) { result = r; };
        if (picture) {
            fetcher.fetch_picture(url, owner.token(), done);
        } else {
            fetcher.fetch(url, owner.token(), done);
        }
        window.run_until([&] { return result.has_value(); });
        return result;
    }

    testing::WindowQueue window;
    runtime::Lifetime owner;
    FakeHttpServer server;
};

TEST_F(FetcherTest, OnlyHttpAndHttpsAddressesAreFetched) {
    auto fetcher = make();
    for (std::string url :
         {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/a"), std::string(""),
          std::string("http://"), std::string("gopher://127.0.0.1:70/")}) {
        auto r = get(*fetcher, url, false);
        ASSERT_TRUE(r) << url;
        EXPECT_EQ(r->status, FetchStatus::kRefused) << url;
        EXPECT_TRUE(r->bytes.empty());
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(FetcherTest, ARedirectToAnotherSchemeIsNotFollowed) {
    server.serve("/avatar", FakeResponse::redirect("file:///etc/hostname"));
    auto r = get(*make(), server.url("/avatar"), false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, FetchStatus::kFailed);
}

TEST_F(FetcherTest, ABodyOverTheCapFailsAndOneAtTheCapArrives) {
    server.serve("/big", FakeResponse::bytes(std::string(2001, 'x')));
    server.serve("/fits", FakeResponse::bytes(std::string(2000, 'y')));
    FetchOptions options;
    options.max_bytes = 2000;
    auto fetcher = make(options);
    EXPECT_EQ(get(*fetcher, server.url("/big"), false)->status, FetchStatus::kFailed);
    auto fits = get(*fetcher, server.url("/fits"), false);
    EXPECT_EQ(fits->status, FetchStatus::kOk);
    EXPECT_EQ(fits->bytes.size(), 2000u);
}

TEST_F(FetcherTest, AnErrorStatusIsAFailure) {
    server.serve("/gone", FakeResponse::text("no such avatar", "text/plain", 404));
    EXPECT_EQ(get(*make(), server.url("/gone"), false)->status, FetchStatus::kFailed);
}

TEST_F(FetcherTest, ASlowAnswerEndsAtTheTotalTimeOut) {
    FakeResponse slow = FakeResponse::bytes("late");
    slow.delay = milliseconds(3000);
    server.serve("/slow", slow);
    FetchOptions options;
    options.total_timeout_ms = 300;
    auto started = std::chrono::steady_clock::now();
    auto r = get(*make(options), server.url("/slow"), false);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, FetchStatus::kFailed);
    EXPECT_LT(took, milliseconds(2500));
}

TEST_F(FetcherTest, AnAddressIsFetchedOnceAndThenServedFromTheCache) {
    server.serve("/a.png", FakeResponse::bytes(testing::png_header(10, 10), "image/png"));
    auto fetcher = make();
    EXPECT_TRUE(get(*fetcher, server.url("/a.png"), true)->ok());
    EXPECT_TRUE(get(*fetcher, server.url("/a.png"), true)->ok());
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_GT(fetcher->cached_bytes(), 0u);
    fetcher->clear_cache();
    EXPECT_TRUE(get(*fetcher, server.url("/a.png"), true)->ok());
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(FetcherTest, AFreshFetchNeitherReadsNorFillsTheCache) {
    std::atomic<int> served{0};
    server.set_handler([&served](const fakes::FakeRequest&) {
        return FakeResponse::text("answer " + std::to_string(++served));
    });
    auto fetcher = make();
    auto get_fresh = [&] {
        std::optional<FetchResult> result;
        fetcher->fetch_fresh(server.url("/api/rand.avatar"), owner.token(),
                             [&](const FetchResult& r) { result = r; });
        window.run_until([&] { return result.has_value(); });
        return result;
    };
    EXPECT_EQ(get_fresh()->bytes, "answer 1");
    EXPECT_EQ(get_fresh()->bytes, "answer 2");
    EXPECT_EQ(fetcher->cached_bytes(), 0u);
    EXPECT_EQ(get(*fetcher, server.url("/api/rand.avatar"), false)->bytes, "answer 3");
    EXPECT_EQ(get_fresh()->bytes, "answer 4");  // the cached answer is not taken
}

TEST_F(FetcherTest, CallersAskingForOneAddressAtOnceShareOneTransfer) {
    FakeResponse answer = FakeResponse::bytes("emoticon");
    answer.delay = milliseconds(100);
    server.serve("/e.gif", answer);
    auto fetcher = make();
    int done = 0;
    for (int i = 0; i < 5; ++i) {
        fetcher->fetch(server.url("/e.gif"), owner.token(), [&](const FetchResult& r) {
            EXPECT_EQ(r.bytes, "emoticon");
            ++done;
        });
    }
    window.run_until([&] { return done == 5; });
    EXPECT_EQ(done, 5);
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(FetcherTest, APictureIsHandedOnOnlyAfterItsHeaderPassed) {
    server.serve("/text", FakeResponse::text("<html>hello</html>"));
    server.serve("/huge.png", FakeResponse::bytes(testing::png_header(5000, 5000)));
    server.serve("/ok.jpg", FakeResponse::bytes(testing::jpeg_header(120, 80)));
    server.serve("/ok.gif", FakeResponse::bytes(testing::make_gif(60, 60, 3)));
    auto fetcher = make();
    EXPECT_EQ(get(*fetcher, server.url("/text"), true)->status, FetchStatus::kNotPicture);
    auto huge = get(*fetcher, server.url("/huge.png"), true);
    EXPECT_EQ(huge->status, FetchStatus::kTooManyPixels);
    EXPECT_TRUE(huge->bytes.empty());
    auto jpeg = get(*fetcher, server.url("/ok.jpg"), true);
    ASSERT_TRUE(jpeg->ok());
    EXPECT_EQ(jpeg->picture.format, PictureFormat::kJpeg);
    EXPECT_EQ(jpeg->picture.width, 120);
    EXPECT_EQ(jpeg->picture.height, 80);
    EXPECT_EQ(get(*fetcher, server.url("/ok.gif"), true)->picture.format, PictureFormat::kGif);
    // The same bytes asked for as plain bytes are not checked.
    EXPECT_TRUE(get(*fetcher, server.url("/text"), false)->ok());
}

TEST_F(FetcherTest, NoResultReachesAnOwnerThatIsGone) {
    server.serve("/a", FakeResponse::bytes("a"));
    auto fetcher = make();
    bool called = false;
    {
        runtime::Lifetime short_lived;
        fetcher->fetch(server.url("/a"), short_lived.token(),
                       [&](const FetchResult&) { called = true; });
    }
    std::optional<FetchResult> later = get(*fetcher, server.url("/a"), false);
    ASSERT_TRUE(later);
    window.run_pending();
    EXPECT_FALSE(called);
}

TEST_F(FetcherTest, ASlowHostDelaysOnlyItsOwnAddresses) {
    FakeResponse slow = FakeResponse::bytes("slow");
    slow.delay = milliseconds(1500);
    server.set_handler([slow](const fakes::FakeRequest&) { return slow; });
    FakeHttpServer fast;
    fast.serve("/quick", FakeResponse::bytes("quick"));

    FetchOptions options;
    options.threads = 3;
    options.per_host = 2;
    auto fetcher = make(options);
    int slow_done = 0;
    for (int i = 0; i < 4; ++i) {
        fetcher->fetch(server.url("/s" + std::to_string(i)), owner.token(),
                       [&](const FetchResult&) { ++slow_done; });
    }
    EXPECT_EQ(fetcher->transfers(), 2);  // two to the slow host, two wait for it
    EXPECT_EQ(fetcher->waiting(), 2);
    std::optional<FetchResult> quick;
    // The same machine under another name is another host.
    fetcher->fetch("http://localhost:" + std::to_string(fast.port()) + "/quick", owner.token(),
                   [&](const FetchResult& r) { quick = r; });
    window.run_until([&] { return quick.has_value(); });
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->bytes, "quick");
    EXPECT_EQ(slow_done, 0);
    window.run_until([&] { return slow_done == 4; });
    EXPECT_EQ(slow_done, 4);
}

TEST_F(FetcherTest, ClosingEndsATransferStillRunning) {
    FakeResponse slow = FakeResponse::bytes("never mind");
    slow.delay = milliseconds(10000);
    server.serve("/stuck", slow);
    FetchOptions options;
    options.total_timeout_ms = 20000;
    const int threads_before = thread_count();
    auto fetcher = make(options);
    fetcher->fetch(server.url("/stuck"), owner.token(), [](const FetchResult&) {});
    ASSERT_TRUE(server.wait_for_requests(1, milliseconds(5000)));
    auto started = std::chrono::steady_clock::now();
    fetcher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(4000));
    // The transfer ends soon after: its worker does not stay on in curl, waiting for the host.
    // What stays is the fake host's thread that still holds the stuck answer.
    const int threads_after = threads_before + 1;
    while (thread_count() > threads_after &&
           std::chrono::steady_clock::now() - started < milliseconds(5000)) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    EXPECT_EQ(thread_count(), threads_after);
}

TEST(FetchHost, TheHostPartOfAnAddress) {
    EXPECT_EQ(fetch_host("https://Avatars.Example.com/a.jpg"), "avatars.example.com");
    EXPECT_EQ(fetch_host("http://user:pw@127.0.0.1:8080/x?y"), "127.0.0.1");
    EXPECT_EQ(fetch_host("http://[::1]:3000/"), "[::1]");
    EXPECT_EQ(fetch_host("ftp://host/"), "");
}

}  // namespace
}  // namespace quarvel
