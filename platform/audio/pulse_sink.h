#pragma once
// Internal: the sound server's sink (PulseAudio), and whether a sound server answers.

#include <memory>
#include <string>

#include "platform/audio/audio_sink.h"

namespace quarvel::audio_detail {

// Whether a sound server answers at the options' address (its default when empty); when not,
// `why` holds the sound server library's reason.
bool pulse_answers(const AudioOutputOptions& options, std::string& why);

// One playback stream on the sound server; null when it cannot be had.
std::unique_ptr<AudioSink> open_pulse_sink(const AudioOutputOptions& options,
                                           const PcmFormat& format);

}  // namespace quarvel::audio_detail
