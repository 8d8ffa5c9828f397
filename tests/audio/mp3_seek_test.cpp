// Seeks in a download land on the sample they ask for, as seeks in a file do: two players of
// one song that jump to the same byte must sound the same from there on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <vector>

#include "platform/audio/byte_source.h"
#include "platform/audio/mp3_decoder.h"
#include "tests/audio/support/mp3_fixture.h"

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
    const int channels = decoder->format().channels;
    for (int64_t frame : {int64_t{44100} * 25 + 17, int64_t{3000}, int64_t{44100} * 13 + 577,
                          int64_t{44100} * 29}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(decoder->seek(frame));
        // Two MP3 frames' worth; the second is compared, as the first after a jump is decoded
        // without what the frame before it would have left in the decoder.
        std::vector<int16_t> heard(static_cast<std::size_t>(2 * 1152 * channels));
        std::size_t got = 0;
        while (got < heard.size()) {
            const int64_t more = decoder->read(reinterpret_cast<char*>(heard.data() + got),
                                               (heard.size() - got) * sizeof(int16_t));
            ASSERT_GT(more, 0);
            got += static_cast<std::size_t>(more) / sizeof(int16_t);
        }
        const std::vector<int16_t> stretch(heard.begin() + 1152 * channels, heard.end());
        // Within a sample: the decoder's own seeks in a file may land a sample apart from a
        // decoding from the start. The table of contents lands hundreds of samples off.
        EXPECT_LE(std::abs(best_match(song, stretch, channels, frame + 1152)), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Songs, DownloadSeekTest,
                         ::testing::Values(SeekCase{"StereoWithHeader", 2, true},
                                           SeekCase{"MonoWithHeader", 1, true},
                                           SeekCase{"StereoWithoutHeader", 2, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quarvel
