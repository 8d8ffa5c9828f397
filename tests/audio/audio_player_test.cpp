// The audio player both programs use: which source create_stream picks, the stream that
// replaces the last one, calls after free, the colour split and the spectrum drawing.

#include "toolkit/audio/audio_player.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <thread>

#include "tests/audio/support/mp3_fixture.h"
#include "tests/fakes/fake_http_server.h"

namespace quarvel {
namespace {

using audio_testing::TempFolder;
using audio_testing::ToneSpec;
using audio_testing::wait_for;
using std::chrono::milliseconds;

// Each test gets a fresh player on the null output, driven by a manual clock, with two one-second
// tone MP3s ready: stereo at 44.1 kHz and mono at 48 kHz. Each test is skipped when lame is
// absent, since no fixture can be made without it.
class AudioPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!audio_testing::lame_available()) GTEST_SKIP() << "lame is needed for fixtures";
        ToneSpec spec;
        spec.seconds = 1.0;
        spec.rate = 44100;
        spec.channels = 2;
        // The same spec is reused for the mono tone by changing only rate and channels, so both
        // tones last one second.
        stereo = audio_testing::cached_tone_mp3(spec);
        spec.rate = 48000;
        spec.channels = 1;
        mono = audio_testing::cached_tone_mp3(spec);
        ASSERT_FALSE(stereo.empty());
        ASSERT_FALSE(mono.empty());
        options.choice = AudioOutputChoice::Null;
        // Playback time moves only when a test calls advance on this clock, so positions checked
        // below depend on the advances and not on wall time.
        options.clock = clock;
        player = std::make_unique<AudioPlayer>(options);
        // These tests take a nonzero init result as success; every test needs an initialised
        // player.
        ASSERT_NE(player->init(), 0);
    }

    TempFolder folder;
    std::string stereo;
    std::string mono;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    AudioOutputOptions options;
    std::unique_ptr<AudioPlayer> player;
};

TEST_F(AudioPlayerTest, CreateStreamTriesTheFileThenTheDataThenTheAddress) {
    fakes::FakeHttpServer server;
    server.serve("/mono.mp3", fakes::FakeResponse::bytes(audio_testing::read_whole_file(mono)));
    const std::string url = server.url("/mono.mp3");
    const std::string data = audio_testing::read_whole_file(mono);
    // Lengths are in bytes of 16-bit samples. One second of stereo at 44.1 kHz is 44100 × 2
    // channels × 2 bytes = 176400, and one second of mono at 48 kHz is 48000 × 2 = 96000, so the
    // length shows which source was used.
    const int64_t stereo_length = 44100 * 4;
    const int64_t mono_length = 48000 * 2;

    // Handle 0 is the failure value, for no arguments and for all-empty arguments alike.
    EXPECT_EQ(player->create_stream(), 0u);
    EXPECT_EQ(player->create_stream("", "", ""), 0u);

    StreamHandle stream = player->create_stream(stereo, data, url);
    EXPECT_EQ(player->get_length(stream), stereo_length) << "an existing file comes first";
    // A path to a file that does not exist falls through to the data, which is the mono tone, so
    // the mono length proves the file was skipped.
    stream = player->create_stream(folder.file("absent.mp3"), data, url);
    EXPECT_EQ(player->get_length(stream), mono_length) << "then the data";
    // With file and data empty only the address is left.
    stream = player->create_stream("", "", url);
    EXPECT_EQ(player->get_length(stream), mono_length) << "then the address";
    // Only the last create fetched: when a file or data was usable, the address was never
    // requested.
    EXPECT_EQ(server.request_count(), 1u);
    // With no data or address to fall back on, a path to a file that does not exist fails on its
    // own.
    EXPECT_EQ(player->create_stream(folder.file("absent.mp3")), 0u);
}

TEST_F(AudioPlayerTest, ANewStreamReplacesTheLastOne) {
    const StreamHandle first = player->create_stream(stereo);
    ASSERT_NE(first, 0u);
    ASSERT_EQ(player->play(first, 0), 1);
    const StreamHandle second = player->create_stream(mono);
    ASSERT_NE(second, 0u);
    // A length of -1 marks a handle that no longer names a stream.
    EXPECT_EQ(player->get_length(first), -1) << "the first stream is freed";
    EXPECT_EQ(player->is_active(first), StreamState::stopped);
    EXPECT_EQ(player->play(first, 1), 0);
    EXPECT_EQ(player->get_length(second), 48000 * 2);
    // A failed create keeps the current stream.
    EXPECT_EQ(player->create_stream(folder.file("absent.mp3")), 0u);
    EXPECT_EQ(player->get_length(second), 48000 * 2);
}

// Handle 0 and every call on a stream after free report failure, each with its own failure value
// (0, -1, -1.0, empty, stopped).
TEST_F(AudioPlayerTest, PlayOnHandleZeroAndCallsAfterFreeFail) {
    EXPECT_EQ(player->play(0), 0);
    EXPECT_EQ(player->is_active(0), StreamState::stopped);
    const StreamHandle stream = player->create_stream(stereo);
    ASSERT_EQ(player->play(stream), 1);
    // free succeeds once; the second free at the end of the test returns 0.
    ASSERT_EQ(player->free(), 1);
    // The array starts with one element so the test can see that a failed get_fft leaves it as it
    // was.
    std::vector<float> fft = {1.0f};
    EXPECT_EQ(player->play(stream), 0);
    EXPECT_EQ(player->pause(stream), 0);
    EXPECT_EQ(player->stop(stream), 0);
    EXPECT_EQ(player->get_position(stream), -1);
    EXPECT_EQ(player->set_position(stream, 0), 0);
    EXPECT_EQ(player->get_length(stream), -1);
    EXPECT_EQ(player->get_tags(stream), "");
    EXPECT_EQ(player->is_active(stream), StreamState::stopped);
    EXPECT_EQ(player->stream_free(stream), 0);
    EXPECT_EQ(player->get_fft(stream, fft), -1);
    EXPECT_EQ(fft.size(), 1u) << "a failed call leaves the caller's array alone";
    EXPECT_EQ(player->set_volume(0.5f), 0);
    EXPECT_EQ(player->get_volume(), -1.0f);
    EXPECT_EQ(player->bytes_to_seconds(stream, 4), -1.0);
    EXPECT_EQ(player->seconds_to_bytes(stream, 1.0), -1);
    // After free even create_stream fails.
    EXPECT_EQ(player->create_stream(stereo), 0u);
    EXPECT_EQ(player->free(), 0);
}

TEST_F(AudioPlayerTest, PausedStreamResumesOrRestarts) {
    const StreamHandle stream = player->create_stream(mono);
    ASSERT_EQ(player->play(stream, 0), 1);
    // 240 ms at 48 kHz is 11520 samples, exactly ten chunks, which for mono 16-bit is 23040 bytes.
    clock->advance(milliseconds(240));
    // Ten chunks of 1152 samples fit into 240 ms at 48 kHz.
    ASSERT_TRUE(wait_for([&] { return player->get_position(stream) == 10 * 1152 * 2; }));
    ASSERT_EQ(player->pause(stream), 1);
    EXPECT_EQ(player->is_active(stream), StreamState::paused);
    // A second argument of 0 resumes from the paused position, while play with one argument starts
    // again at 0.
    ASSERT_EQ(player->play(stream, 0), 1);
    EXPECT_EQ(player->get_position(stream), 10 * 1152 * 2);
    ASSERT_EQ(player->pause(stream), 1);
    ASSERT_EQ(player->play(stream), 1) << "restart is the default";
    EXPECT_EQ(player->get_position(stream), 0);
    // For mono 16-bit at 48 kHz half a second is 48000 bytes; the round trip must give back
    // exactly 0.5.
    EXPECT_DOUBLE_EQ(player->bytes_to_seconds(stream, player->seconds_to_bytes(stream, 0.5)), 0.5);
}

TEST_F(AudioPlayerTest, VolumeAndTagsPassThrough) {
    const StreamHandle stream = player->create_stream(stereo);
    // The stereo tone was made without a title.
    EXPECT_EQ(player->get_tags(stream), "") << "no ID3v1 block";
    ToneSpec spec;
    spec.seconds = 0.5;
    spec.title = "Title";
    const std::string tagged = audio_testing::cached_tone_mp3(spec);
    ASSERT_FALSE(tagged.empty());
    // The tag text is the "TAG" marker followed by the title. The new stream replaces the stereo
    // one.
    EXPECT_EQ(player->get_tags(player->create_stream(tagged)), "TAGTitle");
    EXPECT_EQ(player->set_volume(0.3f), 1);
    EXPECT_FLOAT_EQ(player->get_volume(), 0.3f);
}

TEST_F(AudioPlayerTest, CopySharesTheOutputAndTheSpectrumState) {
    std::unique_ptr<AudioPlayer> twin = player->copy();
    const StreamHandle stream = twin->create_stream(stereo);
    ASSERT_NE(stream, 0u);
    // A stream created through the copy is found through the original, so the two share their
    // streams as well as the output.
    EXPECT_EQ(player->get_length(stream), 44100 * 4);
    // Both players hold the same bar heights, and there are 128 caps, one per drawn bin.
    EXPECT_EQ(twin->bar_heights(), player->bar_heights());
    EXPECT_EQ(twin->cap_heights().size(), 128u);
}

TEST(AudioPlayerOutput, NamesTheOutputAndSaysWhenNothingWillBeHeard) {
    AudioOutputOptions unreachable;
    // A socket path that cannot exist leaves the automatic choice no sound server to reach.
    unreachable.server = "unix:/nonexistent/quarvel-test-socket";
    unreachable.choice = AudioOutputChoice::Automatic;
    AudioPlayer player(unreachable);
    // Before init no output is in use.
    EXPECT_EQ(player.output_in_use(), AudioOutputInUse::None);
    // init still succeeds and falls back to silent output.
    ASSERT_NE(player.init(), 0);
    EXPECT_EQ(player.copy()->output_in_use(), AudioOutputInUse::SilentFallback)
        << "a copy plays to the same output";

    EXPECT_EQ(audio_output_text(AudioOutputInUse::None), "");
    EXPECT_EQ(audio_output_text(AudioOutputInUse::SoundServer), "声音输出：PulseAudio 声音服务");
    // Only fragments of the texts are matched. Both silent outputs must say they are silent and
    // that nothing will be heard.
    for (AudioOutputInUse silent : {AudioOutputInUse::Silent, AudioOutputInUse::SilentFallback}) {
        const std::string text = audio_output_text(silent);
        EXPECT_NE(text.find("静音输出"), std::string::npos) << text;
        EXPECT_NE(text.find("不会发出声音"), std::string::npos) << text;
    }
    EXPECT_NE(audio_output_text(AudioOutputInUse::SilentFallback).find("没有声音服务"),
              std::string::npos);
    // Only the plain Silent text names the environment setting that selects the null sink.
    EXPECT_NE(audio_output_text(AudioOutputInUse::Silent).find("QUARVEL_AUDIO_SINK=null"),
              std::string::npos);
}

TEST(AudioPlayerColour, SplitsAColourIntoItsBytes) {
    struct Case {
        int colour;
        int which;
        int expected;
    };
    // which 1 is the lowest byte, 2 the middle byte and 3 the high part; 0 and 4 give 0. For which
    // 3 the expected values follow the bits above 16 as a signed value: 0x332211 gives 0x33,
    // 0xFFFF gives 0 and -1 gives -1.
    const Case cases[] = {
        {0x332211, 1, 0x11}, {0x332211, 2, 0x22}, {0x332211, 3, 0x33}, {0x332211, 0, 0},
        {0x332211, 4, 0},    {0xFFFF, 1, 0xFF},   {0xFFFF, 2, 0xFF},   {0xFFFF, 3, 0},
        {-1, 1, 0xFF},       {-1, 2, 0xFF},       {-1, 3, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioPlayer::colour_component(c.colour, c.which), c.expected)
            << std::hex << c.colour << " which " << c.which;
    }
}

class SpectrumTest : public AudioPlayerTest {
  protected:
    // Starts the stereo tone, moves the clock on 100 ms and waits until the position has moved, so
    // there are decoded samples for the spectrum.
    StreamHandle playing_tone() {
        const StreamHandle stream = player->create_stream(stereo);
        EXPECT_EQ(player->play(stream, 0), 1);
        clock->advance(milliseconds(100));
        EXPECT_TRUE(wait_for([&] { return player->get_position(stream) > 0; }));
        return stream;
    }

    // Counts the rows in column x whose pixel equals the colour exactly.
    static int lit_pixels_in_column(const QImage& image, int x, QRgb colour) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) count += image.pixel(x, y) == colour ? 1 : 0;
        return count;
    }
};

TEST_F(SpectrumTest, DrawsABarPerBinOverTheGradient) {
    const StreamHandle stream = playing_tone();
    // The target starts transparent; the next call makes its content the background, and a
    // transparent one counts as no background.
    QImage target(400, 60, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    // 1 kHz sits in bin 6 of 256 at 44.1 kHz: column 1 + 6 x 3.
    player->paint_spectrum(target, stream, 0x000080, 0x800000, 0x00FFFF, 3);
    EXPECT_TRUE(player->canvas_ready());
    EXPECT_FALSE(player->has_background());
    // 0x00FFFF, read with the lowest byte as red, is red 0xFF, green 0xFF and blue 0: yellow, the
    // bar colour.
    const QRgb yellow = qRgb(0xFF, 0xFF, 0x00);
    EXPECT_EQ(lit_pixels_in_column(target, 19, yellow), 59) << "the loud bin is full height";
    EXPECT_FLOAT_EQ(player->bar_heights()[6], 58.0f);
    EXPECT_FLOAT_EQ(player->cap_heights()[6], 60.0f);
    // The gradient runs from 0x000080 at the top (red 0x80) to 0x800000 at the bottom (blue 0x80).
    // The tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(qRed(target.pixel(2, 0)), 0x80, 2) << "top of the gradient";
    EXPECT_NEAR(qBlue(target.pixel(2, 0)), 0, 2);
    EXPECT_NEAR(qBlue(target.pixel(2, 59)), 0x80, 2) << "bottom of the gradient";
    // With step 3 the bars stand in columns 1, 4, 7, …, so column 2 lies between bars.
    EXPECT_EQ(lit_pixels_in_column(target, 2, yellow), 0) << "between bars";
    // Bins past the width are not drawn, and nothing runs past bin 127.
    EXPECT_EQ(lit_pixels_in_column(target, 1 + 128 * 3, yellow), 0);

    // Silence: the bars fall by 3 pixels and the caps by 1 on each call.
    player->stop(stream);
    // Going back to 0 after stop means there is no new sound at this paint: bar 6 falls from 58 to
    // 55 and its cap from 60 to 59, and one call shows the fall per paint.
    player->set_position(stream, 0);
    player->paint_spectrum(target, stream, 0x000080, 0x800000, 0x00FFFF, 3);
    EXPECT_FLOAT_EQ(player->bar_heights()[6], 55.0f);
    EXPECT_FLOAT_EQ(player->cap_heights()[6], 59.0f);
    EXPECT_EQ(lit_pixels_in_column(target, 19, yellow), 56);
}

TEST_F(SpectrumTest, KeepsTheTargetWhenThereIsNoStreamAndNeverLoopsOnStepZero) {
    QImage target(50, 20, QImage::Format_ARGB32);
    target.fill(qRgb(1, 2, 3));
    // With handle 0 nothing is drawn. The target keeps its fill, and that fill becomes the
    // background.
    player->paint_spectrum(target, 0);
    EXPECT_EQ(target.pixel(10, 10), qRgb(1, 2, 3));
    EXPECT_TRUE(player->has_background()) << "what the target showed is the background";

    const StreamHandle stream = playing_tone();
    // Steps of 0 and -2 must return rather than loop or draw; the test passes by returning.
    player->paint_spectrum(target, stream, 0, 0, 0xFFFF, 0);
    player->paint_spectrum(target, stream, 0, 0, 0xFFFF, -2);
    // After destroy the spectrum state is gone: painting leaves bar heights empty.
    player->destroy();
    player->paint_spectrum(target, stream);
    EXPECT_TRUE(player->bar_heights().empty());
}

TEST(AudioLibraryHook, WritesNothingAndReturnsZero) {
    const auto temp = std::filesystem::temp_directory_path();
    // The before-and-after comparison lets the test pass whether or not the library file was
    // already in the temp folder.
    const bool existed = std::filesystem::exists(temp / "bass.dll");
    EXPECT_EQ(install_audio_library(), 0);
    EXPECT_EQ(std::filesystem::exists(temp / "bass.dll"), existed);
}

}  // namespace
}  // namespace quarvel
