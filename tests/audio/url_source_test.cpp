// The download under a URL stream, read directly: what a web server says about the file's
// size must never let a read reach past the bytes actually held, and however long the answer
// (or if it never ends) the download keeps only a window of a few megabytes around where it is
// read, asking again for what lies outside it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/byte_source.h"
#include "platform/audio/byte_window.h"
#include "tests/fakes/fake_http_server.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeRequest;
using fakes::FakeResponse;
using std::chrono::milliseconds;

TEST(UrlSourceTest, ASizeSmallerThanWhatArrivedCannotMakeReadsOverrun) {
    FakeHttpServer server;
    ASSERT_TRUE(server.ok());
    const std::string file(1024 * 1024, 'a');
    constexpr std::size_t kPiece = 16 * 1024;
    constexpr int64_t kFarAhead = 512 * 1024;
    server.set_handler([&](const FakeRequest& request) {
        if (request.header("Range").empty()) {
            // No size up front, ranges offered, and slow enough that a seek far ahead
            // asks for a range while the first answer is still arriving.
            FakeResponse answer = FakeResponse::bytes(file, "audio/mpeg");
            answer.chunked = true;
            answer.piece_size = kPiece;
            answer.piece_pause = milliseconds(200);
            return answer.with_header("Accept-Ranges", "bytes");
        }
        // The range answer then claims the whole file is ten bytes long.
        FakeResponse answer = FakeResponse::bytes("0123456789", "audio/mpeg");
        answer.status = 206;
        return answer.with_header("Content-Range", "bytes " + std::to_string(kFarAhead) + "-" +
                                                       std::to_string(kFarAhead + 9) + "/10");
    });

    auto source = audio_detail::open_url_source(server.url("/song.mp3"), 0);
    ASSERT_NE(source, nullptr);
    source->set_read_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(10));

    std::vector<char> buffer(kPiece);
    ASSERT_GT(source->read_at(0, buffer.data(), buffer.size()), 0);
    source->read_at(kFarAhead, buffer.data(), buffer.size());
    ASSERT_TRUE(server.wait_for_requests(2, std::chrono::seconds(10)));

    // Whatever the source now believes, a read gives only bytes of the file.
    const int64_t got = source->read_at(0, buffer.data(), buffer.size());
    ASSERT_LE(got, static_cast<int64_t>(buffer.size()));
    for (int64_t i = 0; i < got; ++i) ASSERT_EQ(buffer[static_cast<std::size_t>(i)], 'a') << i;
    const int64_t size = source->size();
    EXPECT_TRUE(size < 0 || size >= got) << size;
    source->cancel();
}

TEST(UrlSourceTest, ARangeThatPlacesItsBytesBeyondAnyFileIsRefused) {
    FakeHttpServer server;
    ASSERT_TRUE(server.ok());
    for (const char* range :
         {"bytes 9223372036854775807-9223372036854775807/1000", "bytes -5-10/1000"}) {
        server.set_handler([range](const FakeRequest&) {
            FakeResponse answer = FakeResponse::bytes(std::string(16, 'a'), "audio/mpeg");
            answer.status = 206;
            return answer.with_header("Content-Range", range);
        });
        auto source = audio_detail::open_url_source(server.url("/song.mp3"), 0);
        ASSERT_NE(source, nullptr);
        source->set_read_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(10));
        char buffer[16];
        EXPECT_EQ(source->read_at(0, buffer, sizeof buffer), -1) << range;
        source->cancel();
    }
}

// ---- The window -----------------------------------------------------------------------------

TEST(ByteWindowTest, KeepsOneRunOfAtMostItsSizeAndLetsTheOldestGo) {
    audio_detail::ByteWindow window(8);
    const auto held = [&] {
        std::string bytes(static_cast<std::size_t>(window.end() - window.start()), '?');
        window.copy(window.start(), bytes.data(), bytes.size());
        return std::to_string(window.start()) + ":" + bytes;
    };
    struct Step {
        int64_t from;
        std::string bytes;
        int64_t keep_from;
        std::string held;
    };
    const Step steps[] = {
        {0, "abcde", 0, "0:abcde"},
        // Full: the oldest bytes make room, and the run wraps round the ring.
        {5, "fghijk", 0, "3:defghijk"},
        // What it holds already is skipped; only the new end is taken.
        {8, "ijklm", 0, "5:fghijklm"},
        // After a gap the run begins anew.
        {20, "uv", 0, "20:uv"},
        // Bytes before keep_from are not kept, nor is what it held before them.
        {22, "wxyz01", 25, "25:z01"},
        {28, "234", 40, "31:"},
        // A piece larger than the whole window keeps its last bytes.
        {31, "ABCDEFGHIJKL", 0, "35:EFGHIJKL"},
    };
    for (const Step& step : steps) {
        window.take(step.from, step.bytes.data(), step.bytes.size(), step.keep_from);
        EXPECT_EQ(held(), step.held) << step.bytes;
        EXPECT_LE(window.allocated(), 8u);
    }
    char piece[3] = {};
    EXPECT_EQ(window.copy(41, piece, sizeof piece), 2u) << "no further than the run";
    EXPECT_EQ(std::string(piece, 2), "KL");
    EXPECT_EQ(window.copy(34, piece, sizeof piece), 0u) << "nothing before it";
}

// An answer of bytes that name their own place: byte p of the file is kBody[p % size], the body
// a prime number of bytes long, so a byte read at the wrong place shows.
class UrlWindowTest : public ::testing::Test {
  protected:
    static constexpr int64_t kMiB = 1024 * 1024;

    static const std::string& body() {
        static const std::string bytes = [] {
            std::string b(1'000'003, '\0');
            uint32_t x = 2463534242u;
            for (char& c : b) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                c = static_cast<char>(x);
            }
            return b;
        }();
        return bytes;
    }

    // A file of `size` bytes, or an endless run when 0.
    void serve(int64_t size, bool ranges) {
        FakeResponse answer;
        answer.headers.emplace_back("Content-Type", "audio/mpeg");
        answer.ranges = ranges;
        if (size == 0) {
            answer.body = body();
            answer.endless = true;
        } else {
            for (int64_t p = 0; p < size; p += static_cast<int64_t>(body().size()))
                answer.body += body();
            answer.body.resize(static_cast<std::size_t>(size));
        }
        server.serve("/song.mp3", answer);
        source = audio_detail::open_url_source(server.url("/song.mp3"), 0);
        ASSERT_NE(source, nullptr);
        source->set_read_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(60));
    }

    // Reads `count` bytes from `position` in pieces as a decoder does; false at the first byte
    // that is not the file's, or a read that fails. The window never holds more than its most.
    bool read_through(int64_t position, int64_t count) {
        std::vector<char> piece(16 * 1024);
        for (int64_t at = position; at < position + count;) {
            const int64_t got = source->read_at(at, piece.data(), piece.size());
            if (got <= 0) return false;
            for (int64_t i = 0; i < got; ++i) {
                const auto expected = body()[static_cast<std::size_t>((at + i) % body().size())];
                if (piece[static_cast<std::size_t>(i)] != expected) return false;
            }
            at += got;
            most_held = std::max(most_held, source->buffered_bytes());
        }
        return true;
    }

    FakeHttpServer server;
    std::shared_ptr<audio_detail::ByteSource> source;
    int64_t most_held = 0;
};

TEST_F(UrlWindowTest, AnEndlessAnswerHoldsTheWindowOnlyAndTheServerWaitsForTheReader) {
    ASSERT_TRUE(server.ok());
    serve(0, false);
    ASSERT_TRUE(read_through(0, 64 * 1024));
    // Nobody reads: the transfer fills the window ahead and waits there.
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_LE(source->buffered_bytes(), audio_detail::url_window_most_bytes());
    // Forty megabytes on, still no more than the window, and every byte in its place.
    ASSERT_TRUE(read_through(64 * 1024, 40 * kMiB));
    EXPECT_LE(most_held, audio_detail::url_window_most_bytes());
    EXPECT_LE(audio_detail::url_window_bytes(), audio_detail::url_window_most_bytes());
    EXPECT_EQ(source->size(), -1);
    EXPECT_EQ(server.request_count(), 1u);
    source.reset();
    EXPECT_EQ(audio_detail::url_window_bytes(), 0) << "a source that goes lets its window go";
}

// Seeks back within the window, back beyond it and far ahead, on a file and on an endless
// answer, from a server that takes ranges and from one that only sends from the start.
TEST_F(UrlWindowTest, ASeekOutsideTheWindowAsksAgainAndOneInsideItDoesNot) {
    ASSERT_TRUE(server.ok());
    struct Case {
        int64_t size;
        bool ranges;
    };
    for (const Case c :
         {Case{48 * kMiB, true}, Case{48 * kMiB, false}, Case{0, true}, Case{0, false}}) {
        SCOPED_TRACE(std::to_string(c.size) + (c.ranges ? " with ranges" : " without"));
        server.clear_requests();
        most_held = 0;
        serve(c.size, c.ranges);
        ASSERT_TRUE(read_through(0, 12 * kMiB));

        // A megabyte back is still held: no request.
        ASSERT_TRUE(read_through(11 * kMiB, kMiB));
        EXPECT_EQ(server.request_count(), 1u);

        // Back to the first megabyte: asked for again, from there with a range, or from the
        // start, the bytes before it passing by.
        ASSERT_TRUE(read_through(kMiB, kMiB));
        ASSERT_EQ(server.request_count(), 2u);
        EXPECT_EQ(server.requests().back().header("Range"), c.ranges ? "bytes=1048576-" : "");

        // Far ahead: a range from there, or the same answer read on to there.
        ASSERT_TRUE(read_through(40 * kMiB, kMiB));
        EXPECT_EQ(server.request_count(), c.ranges ? 3u : 2u);
        if (c.ranges) {
            EXPECT_EQ(server.requests().back().header("Range"), "bytes=41943040-");
        }
        EXPECT_LE(most_held, audio_detail::url_window_most_bytes());
        source.reset();
    }
}

}  // namespace
}  // namespace quarvel
