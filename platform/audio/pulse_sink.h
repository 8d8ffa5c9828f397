#pragma once
// Internal: the sound server's sink (PulseAudio), and whether a sound server answers.

#include <memory>

#include "platform/audio/audio_sink.h"

namespace quarvel::audio_detail {

// Whether a sound server answers at the options' address (its default when empty).
bool pulse_answers(const AudioOutputOptions& options);

// One playback stream on the sound server; null when it cannot be had.
std::unique_ptr<AudioSink> open_pulse_sink(const AudioOutputOptions& options,
                                           const PcmFormat& format);

}  // namespace quarvel::audio_detail
