#include "platform/audio/audio_stream.h"

#include <cmath>
#include <complex>
#include <cstring>

namespace quarvel::audio_detail {
namespace {

// One MP3 frame's worth of samples per write: fine enough for positions and pause.
constexpr int64_t kChunkFrames = 1152;

void apply_volume(char* data, size_t size, float volume) {
    auto* samples = reinterpret_cast<int16_t*>(data);
    const size_t count = size / 2;
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int16_t>(std::lround(samples[i] * volume));
    }
}

void fft_in_place(std::array<std::complex<float>, 256>& values) {
    const size_t n = values.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const float angle = -2.0f * static_cast<float>(M_PI) / static_cast<float>(length);
        const std::complex<float> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += length) {
            std::complex<float> w(1.0f, 0.0f);
            for (size_t k = 0; k < length / 2; ++k) {
                const auto even = values[i + k];
                const auto odd = values[i + k + length / 2] * w;
                values[i + k] = even + odd;
                values[i + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

}  // namespace

AudioStream::AudioStream(std::shared_ptr<ByteSource> source, std::unique_ptr<Mp3Decoder> decoder,
                         std::shared_ptr<EngineOutput> output)
    : source_(std::move(source)),
      decoder_(std::move(decoder)),
      output_(std::move(output)),
      format_(decoder_->format()),
      length_bytes_(decoder_->length_frames() >= 0
                        ? decoder_->length_frames() * decoder_->format().frame_bytes()
                        : -1) {
    source_->set_wait_observer([this](bool waiting) {
        waiting_for_data_.store(waiting);
        if (waiting) stalled_since_write_.store(true);
    });
    thread_ = std::thread([this] { run(); });
}

AudioStream::~AudioStream() {
    shut_down();
}

void AudioStream::shut_down() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        if (sink_) sink_->interrupt();
        wake_.notify_all();
    }
    source_->cancel();
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
}

bool AudioStream::play(bool restart) {
    std::lock_guard lock(mutex_);
    if (quit_ || sink_failed_) return false;
    if (wish_ != Wish::Playing || restart) timeline_start_ = output_->clock->now();
    if (restart) {
        seek_to_ = 0;
        position_ = 0;
        discard_ = true;
        if (sink_) sink_->interrupt();
    }
    wish_ = Wish::Playing;
    wake_.notify_all();
    return true;
}

bool AudioStream::pause() {
    std::lock_guard lock(mutex_);
    if (quit_ || wish_ != Wish::Playing) return false;
    wish_ = Wish::Paused;
    if (sink_) sink_->interrupt();
    wake_.notify_all();
    return true;
}

bool AudioStream::stop() {
    std::lock_guard lock(mutex_);
    if (quit_) return false;
    if (wish_ != Wish::Stopped) discard_ = true;
    wish_ = Wish::Stopped;
    // A stopped stream has nothing left to show in its spectrum.
    recent_.fill(0.0f);
    if (sink_) sink_->interrupt();
    wake_.notify_all();
    return true;
}

int AudioStream::state() {
    std::lock_guard lock(mutex_);
    switch (wish_) {
        case Wish::Playing:
            return waiting_for_data_.load() ? 2 : 1;
        case Wish::Paused:
            return 3;
        case Wish::Stopped:
            break;
    }
    return 0;
}

int64_t AudioStream::position() {
    std::lock_guard lock(mutex_);
    int64_t heard = std::max<int64_t>(0, position_ - queued_);
    if (length_bytes_ >= 0) heard = std::min(heard, length_bytes_);
    return heard;
}

int64_t AudioStream::length() {
    return length_bytes_;
}

bool AudioStream::set_position(int64_t bytes) {
    if (bytes < 0) return false;
    if (length_bytes_ >= 0 && bytes > length_bytes_) return false;
    std::lock_guard lock(mutex_);
    if (quit_) return false;
    const int64_t aligned = bytes - bytes % format_.frame_bytes();
    seek_to_ = aligned;
    position_ = aligned;
    recent_.fill(0.0f);
    timeline_start_ = output_->clock->now();
    queued_ = 0;
    discard_ = true;
    if (sink_) sink_->interrupt();
    wake_.notify_all();
    // A read that waits for bytes of the old place would hold the seek back.
    source_->abandon_waits();
    return true;
}

std::string AudioStream::id3v1_tag() {
    std::string tag = source_->tail(128);
    if (tag.size() != 128 || tag.compare(0, 3, "TAG") != 0) return {};
    return tag;
}

void AudioStream::fft256(float* out) {
    std::array<std::complex<float>, 256> values;
    {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < values.size(); ++i) {
            values[i] = recent_[(recent_next_ + i) % recent_.size()];
        }
    }
    const size_t n = values.size();
    for (size_t i = 0; i < n; ++i) {
        // Hann window, so a tone between two bins does not smear over the whole range.
        const float window =
            0.5f - 0.5f * std::cos(2.0f * static_cast<float>(M_PI) * i / static_cast<float>(n));
        values[i] *= window;
    }
    fft_in_place(values);
    for (size_t k = 0; k < n / 2; ++k) out[k] = std::abs(values[k]) * 2.0f / static_cast<float>(n);
}

void AudioStream::set_end_callback(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    on_end_ = std::move(callback);
}

void AudioStream::remember_tail(const char* data, size_t size) {
    const auto* samples = reinterpret_cast<const int16_t*>(data);
    const size_t channels = static_cast<size_t>(format_.channels);
    const size_t frames = size / (2 * channels);
    const size_t first = frames > recent_.size() ? frames - recent_.size() : 0;
    for (size_t f = first; f < frames; ++f) {
        float sum = 0.0f;
        for (size_t c = 0; c < channels; ++c) sum += samples[f * channels + c];
        recent_[recent_next_] = sum / (32768.0f * static_cast<float>(channels));
        recent_next_ = (recent_next_ + 1) % recent_.size();
    }
}

void AudioStream::run() {
    std::vector<char> buffer(static_cast<size_t>(kChunkFrames * format_.frame_bytes()));
    size_t pending = 0;  // decoded bytes at the front of buffer not yet heard
    bool fresh = true;   // the sink's timeline starts anew with the next write
    std::unique_lock lock(mutex_);
    for (;;) {
        // After any time without playing, the sink's timeline starts again.
        if (wish_ != Wish::Playing) fresh = true;
        wake_.wait(lock,
                   [&] { return quit_ || seek_to_ >= 0 || discard_ || wish_ == Wish::Playing; });
        if (quit_) break;
        if (discard_) {
            discard_ = false;
            fresh = true;
            if (sink_) {
                lock.unlock();
                sink_->discard();
                lock.lock();
                queued_ = 0;
            }
            if (seek_to_ < 0 && wish_ != Wish::Playing) {
                // Stopped: what was decoded but not heard is heard next time.
                continue;
            }
        }
        if (seek_to_ >= 0) {
            const int64_t target = seek_to_;
            seek_to_ = -1;
            pending = 0;
            fresh = true;
            lock.unlock();
            decoder_->seek(target / format_.frame_bytes());
            lock.lock();
            continue;
        }
        if (wish_ != Wish::Playing) continue;
        if (!sink_) {
            lock.unlock();
            auto sink = open_sink(output_->kind, output_->options, output_->clock, format_);
            lock.lock();
            if (!sink) {
                sink_failed_ = true;
                wish_ = Wish::Stopped;
                continue;
            }
            sink_ = std::move(sink);
            if (quit_) break;
            continue;  // look at the wishes again: they may have changed meanwhile
        }
        if (pending == 0) {
            lock.unlock();
            const int64_t got = decoder_->read(buffer.data(), buffer.size());
            lock.lock();
            if (quit_) break;
            if (seek_to_ >= 0) continue;  // decoded at the old place
            if (got <= 0) {
                lock.unlock();
                sink_->drain();
                lock.lock();
                if (quit_) break;
                if (seek_to_ >= 0 || wish_ != Wish::Playing) continue;
                wish_ = Wish::Stopped;
                queued_ = 0;
                // A seek in a download lands near, not exactly on, its byte, and a file
                // without the encoder's header may decode a few samples short of the
                // length its frames promise; the end is the end all the same, so that
                // callers' progress reaches the full length.
                if (length_bytes_ >= 0) position_ = length_bytes_;
                auto on_end = on_end_;
                lock.unlock();
                if (on_end) on_end();
                lock.lock();
                continue;
            }
            pending = static_cast<size_t>(got);
            const float volume = output_->volume.load();
            if (volume != 1.0f) apply_volume(buffer.data(), pending, volume);
            if (stalled_since_write_.exchange(false)) {
                // Sound resumes when the bytes came, not when play was asked for.
                fresh = true;
                timeline_start_.reset();
            }
            continue;  // the wishes may have changed while decoding
        }
        sink_->clear_interrupt();
        const bool restart = fresh;
        fresh = false;
        PlaybackClock::Duration start{0};
        if (restart) {
            start = timeline_start_ ? *timeline_start_ : output_->clock->now();
            timeline_start_.reset();
        }
        lock.unlock();
        if (restart) sink_->restart_timeline(start);
        const bool heard = sink_->write(buffer.data(), pending);
        const int64_t queued = heard ? sink_->queued_bytes() : 0;
        lock.lock();
        if (heard) {
            remember_tail(buffer.data(), pending);
            position_ += static_cast<int64_t>(pending);
            queued_ = std::min(queued, position_);
            pending = 0;
        } else {
            fresh = true;
        }
    }
    source_->set_wait_observer(nullptr);
}

}  // namespace quarvel::audio_detail
