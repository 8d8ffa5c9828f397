// The engine on the null sink: formats and lengths, transport, positions, tags,
// spectrum, volume and the failure values of every call.

#include "platform/audio/audio_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <thread>

#include "tests/audio/support/mp3_fixture.h"

namespace quarvel {
namespace {

using audio_testing::TempFolder;
using audio_testing::ToneSpec;
using audio_testing::wait_for;
using std::chrono::milliseconds;

// Playback moves in whole chunks of this many frames, the sample count of an MPEG-1 Layer III
// frame, so the expected positions below are whole multiples of it.
constexpr int64_t kChunkFrames = 1152;

// The MP3 files the tests play, made once. ok is false when lame is missing or any file could not
// be made, and then every AudioEngineTest is skipped.
struct Fixtures {
    std::map<std::pair<int, int>, std::string> tones;  // (rate, channels) -> path
    std::string switching;                             // 500 Hz, then 4 kHz from the middle on
    // One second of the default tone with a title and an artist, for the ID3v1 test.
    std::string tagged;
    bool ok = false;

    Fixtures() {
        if (!audio_testing::lame_available()) return;
        ok = true;
        // Four tones, one per rate and channel count, with the other ToneSpec fields left at their
        // defaults; the length test expects two seconds from each.
        for (int rate : {44100, 48000}) {
            for (int channels : {1, 2}) {
                ToneSpec spec;
                spec.rate = rate;
                spec.channels = channels;
                const std::string path = audio_testing::cached_tone_mp3(spec);
                // ok only goes from true to false, so one failed file among the four is enough to
                // skip.
                ok = ok && !path.empty();
                tones[{rate, channels}] = path;
            }
        }
        ToneSpec spec;
        spec.frequency = 500;
        spec.second_frequency = 4000;
        spec.seconds = 4;
        switching = audio_testing::cached_tone_mp3(spec);
        ok = ok && !switching.empty();
        // Reset so the tagged file does not inherit the two frequencies and four seconds of the
        // switching one.
        spec = ToneSpec{};
        spec.seconds = 1;
        spec.title = "Night Song";
        spec.artist = "Quarvel Band";
        tagged = audio_testing::cached_tone_mp3(spec);
        ok = ok && !tagged.empty();
    }
};

Fixtures& fixtures() {
    // A function-local static, so the files are made on first use only and all tests share them.
    static Fixtures instance;
    return instance;
}

class AudioEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well. With the null sink and the manual
        // clock, sound advances only when a test advances the clock.
        if (!fixtures().ok) GTEST_SKIP() << "lame is needed to make the MP3 fixtures";
        options.choice = AudioOutputChoice::Null;
        options.clock = clock;
    }

    std::unique_ptr<AudioEngine> make_engine() {
        auto engine = std::make_unique<AudioEngine>(options);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
        // returning void.
        EXPECT_TRUE(engine->init());
        return engine;
    }

    // Shared with the engine through options. Tests that must play to the end put
    // make_unpaced_clock into options.clock before calling make_engine.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    AudioOutputOptions options;
};

int64_t chunks_in(milliseconds time, int rate) {
    // Both divisions floor, so only completed chunks count: 500 ms at 44100 Hz is 22050 frames,
    // which is 19 chunks, and 19 × 1152 × 4 = 87552 bytes in stereo.
    return time.count() * rate / 1000 / kChunkFrames;
}

int peak_bin(const std::array<float, 128>& values) {
    // On ties, such as an all-zero spectrum, the first bin, 0, wins.
    return static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
}

TEST_F(AudioEngineTest, LengthAndSecondsFollowEachRateAndChannelCount) {
    auto engine = make_engine();
    for (const auto& [format, path] : fixtures().tones) {
        const auto [rate, channels] = format;
        SCOPED_TRACE(path);
        const StreamHandle stream = engine->create_file_stream(path);
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(engine->sample_rate(stream), rate);
        EXPECT_EQ(engine->channels(stream), channels);
        // Two bytes per sample per channel; the expected lengths follow from that.
        const int64_t frame_bytes = 2 * channels;
        const int64_t length = engine->length(stream);
        // The encoder's delay and padding are taken off: two seconds in, two seconds out.
        EXPECT_EQ(length, 2 * rate * frame_bytes);
        EXPECT_DOUBLE_EQ(engine->bytes_to_seconds(stream, length), 2.0);
        // 1.25 s at 48000 Hz stereo is 60000 frames, or 240000 bytes. 44100 × 5 / 4 is exactly
        // 55125, so no rounding enters.
        EXPECT_EQ(engine->seconds_to_bytes(stream, 1.25), rate * 5 / 4 * frame_bytes);
        EXPECT_DOUBLE_EQ(engine->bytes_to_seconds(stream, engine->seconds_to_bytes(stream, 1.25)),
                         1.25);
    }
}

TEST_F(AudioEngineTest, SetPositionAgreesWithGetPositionAndSeconds) {
    auto engine = make_engine();
    for (const auto& [format, path] : fixtures().tones) {
        const auto [rate, channels] = format;
        SCOPED_TRACE(path);
        const int64_t frame_bytes = 2 * channels;
        const StreamHandle stream = engine->create_file_stream(path);
        ASSERT_NE(stream, 0u);
        const int64_t target = engine->seconds_to_bytes(stream, 0.75);
        ASSERT_TRUE(engine->set_position(stream, target));
        EXPECT_EQ(engine->position(stream), target);
        EXPECT_DOUBLE_EQ(engine->bytes_to_seconds(stream, engine->position(stream)), 0.75);
        // A byte inside a sample frame goes to the start of that frame.
        ASSERT_TRUE(engine->set_position(stream, target + 1));
        EXPECT_EQ(engine->position(stream), target);
        // Playing goes on from there at the stream's own pace.
        ASSERT_TRUE(engine->play(stream, false));
        clock->advance(milliseconds(200));
        // For 200 ms at 44100 Hz, 8820 frames floor to 7 chunks, so the position moves by 7 × 1152
        // × frame_bytes.
        const int64_t expected =
            target + chunks_in(milliseconds(200), rate) * kChunkFrames * frame_bytes;
        EXPECT_TRUE(wait_for([&] { return engine->position(stream) == expected; }))
            << engine->position(stream) << " != " << expected;
        // One frame past the end and a negative byte are both refused.
        EXPECT_FALSE(engine->set_position(stream, engine->length(stream) + frame_bytes));
        EXPECT_FALSE(engine->set_position(stream, -4));
    }
}

TEST_F(AudioEngineTest, PauseHoldsThePositionAndPlayWithoutRestartResumes) {
    auto engine = make_engine();
    const StreamHandle stream = engine->create_file_stream(fixtures().tones.at({44100, 2}));
    ASSERT_NE(stream, 0u);
    // The state values the tests expect: 0 stopped, 1 playing, 3 paused.
    EXPECT_EQ(engine->state(stream), 0);
    EXPECT_FALSE(engine->pause(stream)) << "a stream that does not play cannot pause";
    ASSERT_TRUE(engine->play(stream, true));
    EXPECT_EQ(engine->state(stream), 1);
    EXPECT_EQ(engine->position(stream), 0);

    clock->advance(milliseconds(500));
    const int64_t after_half = chunks_in(milliseconds(500), 44100) * kChunkFrames * 4;
    ASSERT_TRUE(wait_for([&] { return engine->position(stream) == after_half; }));

    ASSERT_TRUE(engine->pause(stream));
    EXPECT_EQ(engine->state(stream), 3);
    clock->advance(milliseconds(1000));
    // The short real sleep gives the engine time to move if it were going to; the position must
    // still be where pause left it after a full second of clock.
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(engine->position(stream), after_half);

    ASSERT_TRUE(engine->play(stream, false));
    EXPECT_EQ(engine->state(stream), 1);
    clock->advance(milliseconds(250));
    // Resuming adds to the held position: 250 ms at 44100 Hz is 11025 frames, which is 9 chunks,
    // or 41472 bytes.
    const int64_t resumed = after_half + chunks_in(milliseconds(250), 44100) * kChunkFrames * 4;
    EXPECT_TRUE(wait_for([&] { return engine->position(stream) == resumed; }))
        << engine->position(stream) << " != " << resumed;
}

TEST_F(AudioEngineTest, PlayWithRestartStartsOverAndStopKeepsThePlace) {
    auto engine = make_engine();
    const StreamHandle stream = engine->create_file_stream(fixtures().tones.at({48000, 1}));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->play(stream, true));
    clock->advance(milliseconds(300));
    // 300 ms at 48000 Hz mono: 14400 frames, 12 chunks, 27648 bytes.
    const int64_t played = chunks_in(milliseconds(300), 48000) * kChunkFrames * 2;
    ASSERT_TRUE(wait_for([&] { return engine->position(stream) == played; }));

    ASSERT_TRUE(engine->stop(stream));
    EXPECT_EQ(engine->state(stream), 0);
    // Stop leaves the position where it was; only play with restart goes back to 0.
    EXPECT_EQ(engine->position(stream), played);

    ASSERT_TRUE(engine->play(stream, true));
    EXPECT_EQ(engine->position(stream), 0);
    clock->advance(milliseconds(100));
    const int64_t again = chunks_in(milliseconds(100), 48000) * kChunkFrames * 2;
    EXPECT_TRUE(wait_for([&] { return engine->position(stream) == again; }));
}

TEST_F(AudioEngineTest, PlaysToTheEndThenStopsAndCallsBack) {
    // Unpaced, the stream plays as fast as it decodes, so the test waits for the end without
    // advancing a clock.
    options.clock = make_unpaced_clock();
    auto engine = make_engine();
    const StreamHandle stream = engine->create_file_stream(fixtures().tones.at({44100, 1}));
    ASSERT_NE(stream, 0u);
    std::atomic<int> ends{0};
    ASSERT_TRUE(engine->set_end_callback(stream, [&] { ++ends; }));
    ASSERT_TRUE(engine->play(stream, false));
    ASSERT_TRUE(wait_for([&] { return ends.load() == 1; }));
    EXPECT_EQ(engine->state(stream), 0);
    // At the end the position equals the length, and the state is stopped, not paused.
    EXPECT_EQ(engine->position(stream), engine->length(stream));
    // Played again from the start, it ends again.
    ASSERT_TRUE(engine->play(stream, true));
    EXPECT_TRUE(wait_for([&] { return ends.load() == 2; }));
}

TEST_F(AudioEngineTest, AFileWithoutTheEncoderHeaderStillHasALengthAndPlaysToIt) {
    ToneSpec spec;
    spec.seconds = 1;
    spec.encoder_header = false;
    const std::string path = audio_testing::cached_tone_mp3(spec);
    ASSERT_FALSE(path.empty());
    options.clock = make_unpaced_clock();
    auto engine = make_engine();
    const StreamHandle stream = engine->create_file_stream(path);
    ASSERT_NE(stream, 0u);
    const int64_t length = engine->length(stream);
    // Without the header the encoder's padding stays in.
    EXPECT_GE(length, 44100 * 4);
    // With the padding, the length stays below one second of stereo plus two chunks: at least
    // 176400 bytes and under 185616.
    EXPECT_LT(length, 44100 * 4 + 2 * 1152 * 4);
    ASSERT_TRUE(engine->play(stream, false));
    ASSERT_TRUE(wait_for([&] { return engine->state(stream) == 0; }));
    // Playing until the state is 0 reaches exactly the length the engine reported, padding
    // included.
    EXPECT_EQ(engine->position(stream), length);
}

TEST_F(AudioEngineTest, SeekingDecodesFromTheNewPlace) {
    auto engine = make_engine();
    const StreamHandle stream = engine->create_file_stream(fixtures().switching);
    ASSERT_NE(stream, 0u);
    std::array<float, 128> spectrum{};
    // 500 Hz lies in bin 3 of 256 at 44.1 kHz, 4 kHz in bin 23.
    ASSERT_TRUE(engine->play(stream, true));
    clock->advance(milliseconds(200));
    ASSERT_TRUE(wait_for([&] { return engine->position(stream) > 0; }));
    ASSERT_TRUE(engine->fft256(stream, spectrum.data()));
    // At 44100 / 256 ≈ 172.3 Hz per bin, 500 Hz falls at about 2.9, rounding to bin 3, and 4000 Hz
    // at about 23.2, rounding to bin 23.
    EXPECT_EQ(peak_bin(spectrum), 3);

    // 3.0 s lies in the 4 kHz half, since the four-second switching file changes tone at its
    // middle, two seconds in.
    const int64_t target = engine->seconds_to_bytes(stream, 3.0);
    ASSERT_TRUE(engine->set_position(stream, target));
    clock->advance(milliseconds(200));
    // Waiting for a position past the target makes sure the spectrum comes from sound decoded
    // after the seek.
    ASSERT_TRUE(wait_for([&] { return engine->position(stream) > target; }));
    ASSERT_TRUE(engine->fft256(stream, spectrum.data()));
    EXPECT_EQ(peak_bin(spectrum), 23);
    // The 4 kHz peak must also be loud, not just the largest value in near silence.
    EXPECT_GT(spectrum[23], 0.1f);
}

TEST_F(AudioEngineTest, MemoryStreamsPlayLikeFiles) {
    auto engine = make_engine();
    const std::string path = fixtures().tones.at({44100, 2});
    const std::string bytes = audio_testing::read_whole_file(path);
    const StreamHandle from_file = engine->create_file_stream(path);
    const StreamHandle from_memory = engine->create_memory_stream(bytes);
    ASSERT_NE(from_memory, 0u);
    // The same bytes give a new, separate handle with the same length.
    EXPECT_NE(from_memory, from_file);
    EXPECT_EQ(engine->length(from_memory), engine->length(from_file));
    ASSERT_TRUE(engine->play(from_memory, true));
    clock->advance(milliseconds(100));
    EXPECT_TRUE(wait_for([&] {
        // 100 ms at 44100 Hz stereo: 3 chunks, 13824 bytes.
        return engine->position(from_memory) == chunks_in(milliseconds(100), 44100) * 1152 * 4;
    }));
}

TEST_F(AudioEngineTest, AnOffsetSkipsThatManyBytesOfTheFile) {
    auto engine = make_engine();
    const std::string path = fixtures().switching;
    const std::string bytes = audio_testing::read_whole_file(path);
    // Three quarters of the bytes into the four-second file leaves about the last second, hence
    // 1.0 with a tenth of tolerance, since bytes do not map exactly to time.
    const auto offset = static_cast<int64_t>(bytes.size() * 3 / 4);
    for (const StreamHandle stream :
         {engine->create_file_stream(path, offset), engine->create_memory_stream(bytes, offset)}) {
        ASSERT_NE(stream, 0u);
        EXPECT_NEAR(engine->bytes_to_seconds(stream, engine->length(stream)), 1.0, 0.1);
        ASSERT_TRUE(engine->play(stream, true));
        clock->advance(milliseconds(100));
        // The decoder may give a frame of silence where it starts mid-file (its bit reservoir
        // is not there yet): the spectrum is looked at until the sound has come.
        std::array<float, 128> spectrum{};
        int peak = -1;
        EXPECT_TRUE(wait_for([&] {
            if (engine->position(stream) <= 0 || !engine->fft256(stream, spectrum.data())) {
                return false;
            }
            peak = peak_bin(spectrum);
            // A silent frame gives an all-zero spectrum, whose peak_bin is 0, so bin 0 means keep
            // waiting.
            return peak != 0;
        }));
        EXPECT_EQ(peak, 23) << "the last quarter is the 4 kHz part";
    }
}

TEST_F(AudioEngineTest, ReadsTheId3v1Block) {
    auto engine = make_engine();
    const StreamHandle tagged = engine->create_file_stream(fixtures().tagged);
    ASSERT_NE(tagged, 0u);
    const std::string tag = engine->id3v1_tag(tagged);
    // An ID3v1 block is 128 bytes: "TAG", then a 30-byte title from byte 3, then a 30-byte artist
    // from byte 33.
    ASSERT_EQ(tag.size(), 128u);
    EXPECT_EQ(tag.substr(0, 13), "TAGNight Song");
    EXPECT_EQ(tag.substr(33, 12), "Quarvel Band");
    const StreamHandle plain = engine->create_file_stream(fixtures().tones.at({44100, 1}));
    // A file with no block gives an empty string.
    EXPECT_EQ(engine->id3v1_tag(plain), "");
}

TEST_F(AudioEngineTest, StreamsThatCannotBeMadeGiveZero) {
    auto engine = make_engine();
    TempFolder folder;
    const std::string text = folder.file("notes.txt");
    ASSERT_TRUE(audio_testing::write_whole_file(text, std::string(4096, 'x')));
    const std::string path = fixtures().tones.at({44100, 1});
    const int64_t size = static_cast<int64_t>(audio_testing::read_whole_file(path).size());
    // Each way of failing gives handle 0: a missing file, a text file and a folder.
    EXPECT_EQ(engine->create_file_stream(folder.file("missing.mp3")), 0u);
    EXPECT_EQ(engine->create_file_stream(text), 0u);
    EXPECT_EQ(engine->create_file_stream(folder.path()), 0u);
    // An offset one past the file's size and a negative offset both fail. Empty memory, 100000
    // zero bytes and the two URLs also give 0.
    EXPECT_EQ(engine->create_file_stream(path, size + 1), 0u);
    EXPECT_EQ(engine->create_file_stream(path, -1), 0u);
    EXPECT_EQ(engine->create_memory_stream(""), 0u);
    EXPECT_EQ(engine->create_memory_stream(std::string(100000, '\0')), 0u);
    EXPECT_EQ(engine->create_url_stream("file:///etc/passwd"), 0u);
    EXPECT_EQ(engine->create_url_stream(""), 0u);
}

TEST_F(AudioEngineTest, EveryCallOnADeadHandleFails) {
    auto engine = make_engine();
    const StreamHandle freed = engine->create_file_stream(fixtures().tones.at({44100, 1}));
    ASSERT_NE(freed, 0u);
    ASSERT_TRUE(engine->play(freed, true));
    ASSERT_TRUE(engine->stream_free(freed));
    std::array<float, 128> spectrum{};
    // Three dead handles: 0, one that was freed, and one never issued.
    for (StreamHandle handle : {StreamHandle{0}, freed, StreamHandle{987654}}) {
        SCOPED_TRACE(handle);
        EXPECT_FALSE(engine->play(handle, true));
        EXPECT_FALSE(engine->pause(handle));
        EXPECT_FALSE(engine->stop(handle));
        // The failure values: false for actions, state 0, -1 for positions, lengths and
        // conversions, and an empty tag.
        EXPECT_EQ(engine->state(handle), 0);
        EXPECT_EQ(engine->position(handle), -1);
        EXPECT_EQ(engine->length(handle), -1);
        EXPECT_FALSE(engine->set_position(handle, 0));
        EXPECT_EQ(engine->bytes_to_seconds(handle, 100), -1.0);
        EXPECT_EQ(engine->seconds_to_bytes(handle, 1.0), -1);
        EXPECT_EQ(engine->id3v1_tag(handle), "");
        EXPECT_FALSE(engine->fft256(handle, spectrum.data()));
        EXPECT_FALSE(engine->stream_free(handle));
        EXPECT_FALSE(engine->set_end_callback(handle, [] {}));
    }
    // A new stream never takes a freed stream's number.
    const StreamHandle next = engine->create_file_stream(fixtures().tones.at({44100, 1}));
    EXPECT_NE(next, freed);
    EXPECT_NE(next, 0u);
}

TEST_F(AudioEngineTest, FreeEndsEveryStreamAndLaterCallsFail) {
    auto engine = make_engine();
    const StreamHandle stream = engine->create_file_stream(fixtures().tones.at({44100, 2}));
    ASSERT_NE(stream, 0u);
    ASSERT_TRUE(engine->play(stream, true));
    // free closes the whole engine, so the playing stream ends with it; a second free fails.
    ASSERT_TRUE(engine->free());
    EXPECT_FALSE(engine->free());
    EXPECT_FALSE(engine->play(stream, true));
    EXPECT_EQ(engine->position(stream), -1);
    EXPECT_EQ(engine->create_file_stream(fixtures().tones.at({44100, 2})), 0u);
    EXPECT_FALSE(engine->set_volume(0.5f));
    // Volume reads -1 while the engine is closed.
    EXPECT_EQ(engine->volume(), -1.0f);
    // Open again, it works again.
    ASSERT_TRUE(engine->init());
    EXPECT_NE(engine->create_file_stream(fixtures().tones.at({44100, 2})), 0u);
}

TEST_F(AudioEngineTest, VolumeScalesWhatIsHeard) {
    auto engine = make_engine();
    // A new engine starts at full volume. Values outside 0 to 1 are refused and leave the volume
    // unchanged.
    EXPECT_EQ(engine->volume(), 1.0f);
    EXPECT_FALSE(engine->set_volume(1.5f));
    EXPECT_FALSE(engine->set_volume(-0.1f));
    const StreamHandle loud = engine->create_file_stream(fixtures().tones.at({44100, 1}));
    ASSERT_TRUE(engine->play(loud, true));
    clock->advance(milliseconds(100));
    ASSERT_TRUE(wait_for([&] { return engine->position(loud) > 0; }));
    std::array<float, 128> full{};
    ASSERT_TRUE(engine->fft256(loud, full.data()));
    // The first stream is only stopped, not freed, so both streams are open when the quiet one
    // plays.
    engine->stop(loud);

    ASSERT_TRUE(engine->set_volume(0.25f));
    EXPECT_EQ(engine->volume(), 0.25f);
    const StreamHandle quiet = engine->create_file_stream(fixtures().tones.at({44100, 1}));
    ASSERT_TRUE(engine->play(quiet, true));
    clock->advance(milliseconds(100));
    ASSERT_TRUE(wait_for([&] { return engine->position(quiet) > 0; }));
    std::array<float, 128> reduced{};
    ASSERT_TRUE(engine->fft256(quiet, reduced.data()));
    const int bin = peak_bin(full);
    // The peak bin of the full-volume run is compared in both spectra: with full[bin] at 0.8, the
    // reduced value must lie within 0.2 ± 0.04.
    EXPECT_NEAR(reduced[bin], full[bin] * 0.25f, full[bin] * 0.05f);
}

TEST(AudioEngineInit, ChoosesTheOutputAsAsked) {
    AudioOutputOptions unreachable;
    // A socket path that does not exist, so no sound server can answer.
    unreachable.server = "unix:/nonexistent/quarvel-test-socket";

    unreachable.choice = AudioOutputChoice::SoundServer;
    EXPECT_FALSE(AudioEngine(unreachable).init()) << "an explicit sound server must answer";

    unreachable.choice = AudioOutputChoice::Automatic;
    AudioEngine automatic(unreachable);
    EXPECT_TRUE(automatic.init()) << "the default device falls back to the null sink";
    EXPECT_FALSE(automatic.init()) << "a second init fails while the first holds";
    // Each AudioEngine(unreachable) is a separate temporary, so these inits do not meet the one
    // held by automatic.
    EXPECT_FALSE(AudioEngine(unreachable).init(1)) << "a numbered device must exist";
    EXPECT_TRUE(AudioEngine(unreachable).init(0)) << "device 0 is the silent one";
    EXPECT_FALSE(AudioEngine(unreachable).init(-2));

    AudioOutputOptions null_sink;
    null_sink.choice = AudioOutputChoice::Null;
    // With the null sink chosen, device 1 is accepted, unlike under Automatic.
    EXPECT_TRUE(AudioEngine(null_sink).init(1));
}

TEST(AudioEngineInit, TellsWhichOutputItOpenedAndWhetherItFellBack) {
    AudioOutputOptions unreachable;
    unreachable.server = "unix:/nonexistent/quarvel-test-socket";
    unreachable.choice = AudioOutputChoice::Automatic;
    AudioEngine automatic(unreachable);
    // None before init, and again after free.
    EXPECT_EQ(automatic.output_in_use(), AudioOutputInUse::None);
    ASSERT_TRUE(automatic.init());
    EXPECT_EQ(automatic.output_in_use(), AudioOutputInUse::SilentFallback)
        << "no sound server answered: silent, and it must say why";
    automatic.free();
    EXPECT_EQ(automatic.output_in_use(), AudioOutputInUse::None);

    AudioEngine device_zero(unreachable);
    ASSERT_TRUE(device_zero.init(0));
    // Device 0 and an explicit null sink report Silent; only the fallback from Automatic reports
    // SilentFallback.
    EXPECT_EQ(device_zero.output_in_use(), AudioOutputInUse::Silent);

    AudioOutputOptions null_sink;
    null_sink.choice = AudioOutputChoice::Null;
    AudioEngine asked(null_sink);
    ASSERT_TRUE(asked.init());
    EXPECT_EQ(asked.output_in_use(), AudioOutputInUse::Silent);
}

}  // namespace
}  // namespace quarvel
