// Seeks in a download land on the sample they ask for, as seeks in a file do: two players of
// one song that jump to the same byte must sound the same from there on - also when the
// download keeps only a window of the song and the place lies outside it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "platform/audio/byte_source.h"
#include "platform/audio/mp3_decoder.h"
#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_http_server.h"

namespace quarvel {
namespace {

using audio_detail::make_memory_source;
using audio_detail::Mp3Decoder;

// Every sample of the song, decoded from its start.
std::vector<int16_t> decode_all(const std::string& mp3) {
    auto decoder = Mp3Decoder::open(make_memory_source(mp3, 0), true);
    std::vector<int16_t> all;
    if (!decoder) return all;
    std::vector<int16_t> buffer(32 * 1024);
    for (;;) {
        const int64_t got =
            decoder->read(reinterpret_cast<char*>(buffer.data()), buffer.size() * sizeof(int16_t));
        if (got <= 0) break;
        all.insert(all.end(), buffer.begin(),
                   buffer.begin() + static_cast<std::ptrdiff_t>(got / sizeof(int16_t)));
    }
    return all;
}

struct SeekCase {
    const char* name;
    int channels;
    bool encoder_header;
};

// Names the case in test listings instead of the struct's bytes, which differ between builds.
void PrintTo(const SeekCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadSeekTest : public ::testing::TestWithParam<SeekCase> {};

// Where in the song a stretch of decoded samples matches best, in sample frames; the shift
// from `near` with the least difference, looked for within a second either side.
int64_t best_match(const std::vector<int16_t>& song, const std::vector<int16_t>& stretch,
                   int channels, int64_t near) {
    int64_t best_shift = 0;
    double best = -1;
    for (int64_t shift = -44100; shift <= 44100; ++shift) {
        const int64_t at = (near + shift) * channels;
        if (at < 0 || at + static_cast<int64_t>(stretch.size()) > static_cast<int64_t>(song.size()))
            continue;
        double difference = 0;
        for (std::size_t i = 0; i < stretch.size() && (best < 0 || difference < best); ++i) {
            difference += std::abs(stretch[i] - song[static_cast<std::size_t>(at) + i]);
        }
        if (best < 0 || difference < best) {
            best = difference;
            best_shift = shift;
        }
    }
    return best_shift;
}

// Reads two MP3 frames at the decoder's place and tells how far from `frame` the second one
// lies in the song, in sample frames.
int64_t landing_error(Mp3Decoder& decoder, const std::vector<int16_t>& song, int64_t frame) {
    const int channels = decoder.format().channels;
    // Two MP3 frames' worth; the second is compared, as the first after a jump is decoded
    // without what the frame before it would have left in the decoder.
    std::vector<int16_t> heard(static_cast<std::size_t>(2 * 1152 * channels));
    std::size_t got = 0;
    while (got < heard.size()) {
        const int64_t more = decoder.read(reinterpret_cast<char*>(heard.data() + got),
                                          (heard.size() - got) * sizeof(int16_t));
        if (more <= 0) return INT64_MAX;
        got += static_cast<std::size_t>(more) / sizeof(int16_t);
    }
    const std::vector<int16_t> stretch(heard.begin() + 1152 * channels, heard.end());
    return best_match(song, stretch, channels, frame + 1152);
}

TEST_P(DownloadSeekTest, LandsOnTheSampleAsked) {
    if (!audio_testing::lame_available()) GTEST_SKIP() << "lame is needed to make the MP3";
    audio_testing::ToneSpec spec;
    spec.seconds = 30;  // long enough that the encoder's table of contents would be far off
    spec.kbps = 320;
    spec.noise = 0.5;  // every stretch of samples differs from its neighbours
    spec.channels = GetParam().channels;
    spec.encoder_header = GetParam().encoder_header;
    const std::string path = audio_testing::cached_tone_mp3(spec);
    ASSERT_FALSE(path.empty());
    const std::string mp3 = audio_testing::read_whole_file(path);
    const std::vector<int16_t> song = decode_all(mp3);
    ASSERT_FALSE(song.empty());

    // Opened as a download is: no scan of the whole file, the length from the header.
    auto decoder = Mp3Decoder::open(make_memory_source(mp3, 0), false);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->exact());
    for (int64_t frame : {int64_t{44100} * 25 + 17, int64_t{3000}, int64_t{44100} * 13 + 577,
                          int64_t{44100} * 29}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(decoder->seek(frame));
        // Within a sample: the decoder's own seeks in a file may land a sample apart from a
        // decoding from the start. The table of contents lands hundreds of samples off.
        EXPECT_LE(std::abs(landing_error(*decoder, song, frame)), 1);
    }
}

// A song longer than the download's window (eight megabytes), from a web server that takes
// ranges and from one that only sends whole files: a seek far ahead, one back beyond the window
// and one back within it each land on their sample. Back beyond the window the server is asked
// again (from the place, or from the start with the bytes before it passing by); within it,
// not. Without ranges the decoder reads the song again from its start to go back, and finds
// each frame's start as it did the first time.
TEST(WindowSeekTest, LandsOnTheSampleAskedInsideAndOutsideTheWindow) {
    if (!audio_testing::lame_available()) GTEST_SKIP() << "lame is needed to make the MP3";
    audio_testing::ToneSpec spec;
    spec.seconds = 200;
    spec.kbps = 320;
    spec.noise = 0.5;
    const std::string path = audio_testing::cached_tone_mp3(spec);
    ASSERT_FALSE(path.empty());
    const std::string mp3 = audio_testing::read_whole_file(path);
    ASSERT_GT(static_cast<int64_t>(mp3.size()), audio_detail::url_window_most_bytes());
    const std::vector<int16_t> song = decode_all(mp3);
    ASSERT_FALSE(song.empty());

    for (const bool ranges : {true, false}) {
        SCOPED_TRACE(ranges ? "with ranges" : "without ranges");
        fakes::FakeHttpServer server;
        ASSERT_TRUE(server.ok());
        fakes::FakeResponse answer = fakes::FakeResponse::bytes(mp3, "audio/mpeg");
        answer.ranges = ranges;
        server.serve("/song.mp3", answer);
        auto source = audio_detail::open_url_source(server.url("/song.mp3"), 0);
        ASSERT_NE(source, nullptr);
        ASSERT_TRUE(
            source->wait_ready(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
        auto decoder = Mp3Decoder::open(source, false);
        ASSERT_TRUE(decoder);
        const std::size_t opened_with = server.request_count();

        const int64_t far = int64_t{44100} * 190 + 17;
        ASSERT_TRUE(decoder->seek(far));
        EXPECT_LE(std::abs(landing_error(*decoder, song, far)), 1);

        const int64_t back = int64_t{44100} * 5 + 577;
        ASSERT_TRUE(decoder->seek(back));
        EXPECT_LE(std::abs(landing_error(*decoder, song, back)), 1);
        EXPECT_GT(server.request_count(), opened_with) << "asked again for what it let go";

        // Twenty seconds on, then ten back: those bytes are still held.
        std::vector<char> piece(64 * 1024);
        int64_t decoded = 0;
        while (decoded < int64_t{44100} * 4 * 20) {
            const int64_t got = decoder->read(piece.data(), piece.size());
            ASSERT_GT(got, 0);
            decoded += got;
        }
        const std::size_t before = server.request_count();
        const int64_t within = int64_t{44100} * 15 + 1234;
        ASSERT_TRUE(decoder->seek(within));
        EXPECT_LE(std::abs(landing_error(*decoder, song, within)), 1);
        EXPECT_EQ(server.request_count(), before);
        EXPECT_LE(source->buffered_bytes(), audio_detail::url_window_most_bytes());
        source->cancel();
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, DownloadSeekTest,
                         ::testing::Values(SeekCase{"StereoWithHeader", 2, true},
                                           SeekCase{"MonoWithHeader", 1, true},
                                           SeekCase{"StereoWithoutHeader", 2, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quarvel
