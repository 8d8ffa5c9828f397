#pragma once
// How the audio engine chooses where sound goes: the sound server, or a null sink that
// swallows audio at the pace of a clock (machines without sound, tests, benchmarks).

#include <functional>
#include <memory>
#include <string>

#include "platform/audio/playback_clock.h"

namespace quarvel {

namespace audio_detail {
class AudioSink;
struct PcmFormat;
}  // namespace audio_detail

// Makes the output of one stream. Tests stand a sound server of their own in with it: it is
// then treated as a sound server (its latency and its account of what is heard count).
using SinkMaker =
    std::function<std::unique_ptr<audio_detail::AudioSink>(const audio_detail::PcmFormat&)>;

enum class AudioOutputChoice {
    FromEnvironment,  // QUARVEL_AUDIO_SINK: "null", "pulse", or unset for automatic
    Automatic,        // the sound server when one answers, else the null sink
    Null,             // always the null sink
    SoundServer,      // the sound server or nothing: init fails when it cannot be opened
};

// Where an opened engine's sound goes, so the programs can say it.
enum class AudioOutputInUse {
    None,            // not opened
    SoundServer,     // the sound server (PulseAudio)
    Silent,          // the null sink, as asked (QUARVEL_AUDIO_SINK=null, or device 0)
    SilentFallback,  // the null sink, because no sound server answered in automatic mode
};

// A QUARVEL_AUDIO_SINK the engine does not know, as a line for the log: such a value counts
// as unset. Empty when it is unset, "null" or "pulse".
std::string audio_sink_setting_problem();

struct AudioOutputOptions {
    AudioOutputChoice choice = AudioOutputChoice::FromEnvironment;
    // Sound server address for the PulseAudio client; empty means its default.
    std::string server;
    // Clock of the null sink; null means real time.
    std::shared_ptr<PlaybackClock> clock;
    // Name the sound server shows for our streams.
    std::string application_name = "Quarvel";
    // When set, every stream plays into a sink it makes instead of the choice above.
    SinkMaker sink_maker;
};

}  // namespace quarvel
