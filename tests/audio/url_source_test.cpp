// The download under a URL stream, read directly: what a web server says about the file's
// size must never let a read reach past the bytes actually held.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/audio/byte_source.h"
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

}  // namespace
}  // namespace quarvel
