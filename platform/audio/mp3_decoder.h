#pragma once
// Internal: MP3 decoding to 16-bit PCM at the file's own rate and channel count.

#include <cstdint>
#include <memory>

#include "platform/audio/audio_sink.h"
#include "platform/audio/byte_source.h"

namespace quarvel::audio_detail {

class Mp3Decoder {
  public:
    // Reads the first frames to learn the format; null when the bytes are not MP3.
    // `exact_length` scans the whole source (cheap for files and memory); otherwise the
    // length comes from the encoder's header or an estimate from the size.
    static std::unique_ptr<Mp3Decoder> open(std::shared_ptr<ByteSource> source, bool exact_length);
    ~Mp3Decoder();

    const PcmFormat& format() const;
    // Whether seeks land exactly on their frame (files and memory) or near it (downloads).
    bool exact() const;
    // Length in sample frames, -1 when unknown.
    int64_t length_frames() const;

    // Decodes up to `size` bytes; 0 at the end, -1 on a read or decode failure.
    int64_t read(char* buffer, size_t size);

    // Moves to a sample frame; false when the decoder cannot get there.
    bool seek(int64_t frame);

  private:
    struct Impl;
    explicit Mp3Decoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel::audio_detail
