#include "platform/audio/audio_stream.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <utility>

#include "platform/audio/audio_engine.h"

namespace quarvel::audio_detail {
namespace {

// One MP3 frame's worth of samples per write: fine enough for positions and pause.
constexpr int64_t kChunkFrames = 1152;
// A landing this far behind seeks the decoder rather than decoding what it drops.
constexpr auto kSeekToLand = std::chrono::seconds(3);
// How long a sound server plays after a landing before its account of what is heard is
// trusted.
constexpr auto kSettleAfterLanding = std::chrono::milliseconds(300);
// A sound server's account of what is heard is taken after each write, and played on by the
// clock until the next. Older than this, the writer is held up (by a sound server that does not
// take its bytes, or by a busy machine): the clock would run on past a sound that stands still,
// so the sound server is asked.
constexpr auto kFreshMeasurement = std::chrono::milliseconds(40);
// How often a stream that keeps time compares what its output says is heard with its anchor.
constexpr auto kKeepTimeCheck = std::chrono::milliseconds(200);
// A steering shift joins two places of the song over this many frames (about 3 ms), so the
// listener hears no click.
constexpr int64_t kCrossfadeFrames = 128;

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
    if (restart) {
        seek_to_ = 0;
        position_ = 0;
        discard_ = true;
        if (sink_) sink_->interrupt();
    }
    if (wish_ != Wish::Playing || restart) anchor_here();
    wish_ = Wish::Playing;
    wake_.notify_all();
    return true;
}

bool AudioStream::pause() {
    std::lock_guard lock(mutex_);
    if (quit_ || wish_ != Wish::Playing) return false;
    const int64_t heard = heard_position();
    if (output_->kind == SinkKind::SoundServer && heard < position_) {
        // The sound stops where it is heard now, not once the sound server has played what
        // it holds, and goes on from there: every player paused at one moment stands at one
        // place, however full its sound server happened to be.
        position_ = heard - heard % format_.frame_bytes();
        seek_to_ = position_;
        discard_ = true;
        queued_ = 0;
    }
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
            // A wait ends when the stream has taken up the bytes that came: where it goes on
            // from (where it stopped, or where it would be) is settled then.
            return waiting_for_data_.load() || stalled_since_write_.load() ? 2 : 1;
        case Wish::Paused:
            return 3;
        case Wish::Stopped:
            break;
    }
    return 0;
}

int64_t AudioStream::position() {
    std::lock_guard lock(mutex_);
    return heard_position();
}

int64_t AudioStream::unheard_in_sink() {
    const AudioSink::Account account = sink_->account();
    return std::max<int64_t>(0, account.unheard - (account.taken - sink_taken_));
}

int64_t AudioStream::heard_position(int64_t* coming) {
    int64_t unheard = queued_;
    if (output_->kind == SinkKind::SoundServer && wish_ == Wish::Playing && queued_ > 0 &&
        !waiting_for_data_.load()) {
        const PlaybackClock::Duration since = output_->clock->now() - measured_at_;
        if (since > kFreshMeasurement && sink_) {
            // What the sound has got to is the sound server's to say, not the clock's.
            unheard = std::min(unheard_in_sink(), written_);
        } else {
            // The sound server has played on since it was last asked.
            unheard = std::max<int64_t>(0, queued_ - format_.bytes_for(since));
        }
    }
    // The sink counts what it plays; steering shifts still in it have not moved the song yet.
    const int64_t heard_out = written_ - unheard;
    int64_t shifts = 0;
    for (const Shift& shift : unheard_shifts_) {
        if (shift.out_at > heard_out) shifts += shift.bytes;
    }
    if (coming != nullptr) *coming = shifts;
    int64_t heard = std::max<int64_t>(0, position_ - unheard - shifts);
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
    move_to(bytes);
    return true;
}

void AudioStream::move_to(int64_t bytes) {
    const int64_t aligned = bytes - bytes % format_.frame_bytes();
    seek_to_ = aligned;
    position_ = aligned;
    recent_.fill(0.0f);
    queued_ = 0;
    anchor_here();
    discard_ = true;
    if (sink_) sink_->interrupt();
    wake_.notify_all();
    // A read that waits for bytes of the old place would hold the seek back.
    source_->abandon_waits();
}

bool AudioStream::steer(int64_t bytes) {
    std::lock_guard lock(mutex_);
    if (quit_ || wish_ != Wish::Playing) return false;
    int64_t target = std::max<int64_t>(0, bytes);
    if (length_bytes_ >= 0) target = std::min(target, length_bytes_);
    anchor_ = Anchor{output_->clock->now(), target - target % format_.frame_bytes()};
    // A landing still to come lands on the new anchor, and one whose sound has not settled yet
    // is compared with it once it has; a stream that plays is compared now.
    if (landed_ && !check_landing_ && seek_to_ < 0 && !discard_) steer_to_anchor(true);
    return true;
}

int64_t AudioStream::steering() {
    std::lock_guard lock(mutex_);
    return shift_;
}

void AudioStream::steer_to_anchor(bool at_once) {
    int64_t coming = 0;
    const int64_t heard = heard_position(&coming);
    const int64_t due = anchored_position(*anchor_, output_->clock->now());
    // What the sink has still to play of the shifts written, and what is still to be written,
    // count as made.
    const int64_t off = due - heard - coming - shift_;
    if (std::llabs(off) <= format_.bytes_for(kSteerTolerance)) {
        suspect_.reset();
        return;
    }
    // A stream's own look may catch its output's account in a passing error: it acts when the
    // next look agrees.
    if (!at_once && (!suspect_ || (*suspect_ > 0) != (off > 0))) {
        suspect_ = off;
        return;
    }
    suspect_.reset();
    const int64_t total = off + shift_;
    if (std::llabs(total) > format_.bytes_for(kSteerSeekBeyond)) {
        if (length_bytes_ < 0 || due <= length_bytes_) move_to(std::max<int64_t>(0, due));
        return;
    }
    shift_ = total - total % format_.frame_bytes();
}

int64_t AudioStream::splice(const char* data, size_t size, int64_t frames,
                            std::vector<char>& spliced, int64_t& at) {
    const int64_t channels = format_.channels;
    const int64_t n = static_cast<int64_t>(size) / format_.frame_bytes();
    const int64_t reach = std::llabs(frames);
    const int64_t fade = kCrossfadeFrames;
    // The fade begins mid-chunk, with room for the jump either way.
    const int64_t begin = (n - fade) / 2;
    if (reach == 0 || begin < reach || begin + reach + fade > n) return 0;
    const int64_t sign = frames > 0 ? 1 : -1;
    const auto* in = reinterpret_cast<const int16_t*>(data);
    // Of the jumps between three quarters and all of what is asked, the one whose two places
    // sound most alike: the fade then joins two nearly equal waves, and a tone does not beat in
    // it. A shorter jump has to sound clearly better to be taken: the longest of the nearly
    // equal ones makes the most good.
    constexpr double kClearlyBetter = 0.05;
    int64_t best = reach;
    double best_score = -2.0;
    for (int64_t lag = reach; lag >= (3 * reach + 3) / 4; --lag) {
        const int16_t* a = in + begin * channels;
        const int16_t* b = in + (begin + sign * lag) * channels;
        double cross = 0;
        double energy_a = 0;
        double energy_b = 0;
        for (int64_t i = 0; i < fade * channels; ++i) {
            const auto x = static_cast<double>(a[i]);
            const auto y = static_cast<double>(b[i]);
            cross += x * y;
            energy_a += x * x;
            energy_b += y * y;
        }
        const double score =
            energy_a > 0 && energy_b > 0 ? cross / std::sqrt(energy_a * energy_b) : 0.0;
        if (score > best_score + kClearlyBetter) {
            best_score = score;
            best = lag;
        }
    }
    const int64_t jump = sign * best;
    std::vector<int16_t> out(static_cast<size_t>((n - jump) * channels));
    std::copy(in, in + begin * channels, out.begin());
    for (int64_t i = 0; i < fade; ++i) {
        const double w = 0.5 - 0.5 * std::cos(M_PI * (static_cast<double>(i) + 0.5) / fade);
        for (int64_t c = 0; c < channels; ++c) {
            const double from = in[(begin + i) * channels + c];
            const double to = in[(begin + jump + i) * channels + c];
            out[static_cast<size_t>((begin + i) * channels + c)] =
                static_cast<int16_t>(std::lround(from * (1.0 - w) + to * w));
        }
    }
    std::copy(in + (begin + jump + fade) * channels, in + n * channels,
              out.begin() + (begin + fade) * channels);
    spliced.resize(out.size() * sizeof(int16_t));
    std::memcpy(spliced.data(), out.data(), spliced.size());
    at = (begin + fade / 2) * format_.frame_bytes();
    return jump;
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

void AudioStream::set_keep_time(bool keep) {
    std::lock_guard lock(mutex_);
    keep_time_ = keep;
}

void AudioStream::anchor_here() {
    anchor_ = Anchor{output_->clock->now(), position_};
    landed_ = false;
    check_landing_ = false;
    silence_ = 0;
    shift_ = 0;
    suspect_.reset();
}

int64_t AudioStream::anchored_position(const Anchor& anchor, PlaybackClock::Duration time) const {
    return anchor.position + format_.bytes_for(time - anchor.at);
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
    std::vector<char> silence;
    std::vector<char> spliced;
    size_t pending = 0;  // decoded bytes at the front of buffer not yet heard
    bool fresh = true;   // the next write begins the sound anew: it lands on the anchor
    const int frame_bytes = format_.frame_bytes();
    const bool server_sink = output_->kind == SinkKind::SoundServer;
    const int64_t steer_step =
        std::max<int64_t>(1, format_.bytes_for(kSteerStepPerWrite) / frame_bytes);
    // Drops decoded bytes the sound is not to play (a landing catching up).
    const auto drop = [&](int64_t bytes) {
        const auto n = static_cast<size_t>(std::min<int64_t>(bytes, static_cast<int64_t>(pending)));
        std::memmove(buffer.data(), buffer.data() + n, pending - n);
        pending -= n;
        position_ += static_cast<int64_t>(n);
        return static_cast<int64_t>(n);
    };
    std::unique_lock lock(mutex_);
    for (;;) {
        // After any time without playing, the sound begins anew.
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
                unheard_shifts_.clear();
                shift_ = 0;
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
            decoder_->seek(target / frame_bytes);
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
                unheard_shifts_.clear();
                shift_ = 0;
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
                fresh = true;
                // A wait in the middle of playing: the sound goes on where it stopped, unless
                // the stream keeps time. A wait for the first bytes after a start or a seek
                // is made up either way: the caller asked for that place at that moment.
                if (landed_ && !keep_time_) anchor_.reset();
            }
            continue;  // the wishes may have changed while decoding
        }
        bool restart = false;
        PlaybackClock::Duration start{0};
        if (fresh) {
            if (!anchor_) anchor_here();
            // The null sink plays to the anchor by itself: bytes that are due already go
            // through at once. A sound server plays what it gets after what it holds (its own
            // delay when it ran dry or was emptied, more when a wait for bytes was shorter than
            // what it held): where the stream should be once these bytes are heard is worked out
            // here, and what the sound would have played since the anchor is dropped, not played
            // late.
            const int64_t due =
                server_sink
                    ? anchored_position(
                          *anchor_, output_->clock->now() + format_.duration_of(unheard_in_sink()))
                    : position_;
            const int64_t behind = due - position_;
            // Less than a millisecond late is on time: the clock moves on while this runs.
            const int64_t on_time =
                std::max<int64_t>(frame_bytes, format_.bytes_for(std::chrono::milliseconds(1)));
            if (behind >= on_time) {
                if (behind > format_.bytes_for(kSeekToLand)) {
                    seek_to_ = due;
                    position_ = due;
                } else {
                    drop(behind);
                }
                continue;
            }
            if (-behind >= on_time) {
                // Ahead (the place it should be moved back while the stream waited): a sound
                // server is given silence until the sound is due; far ahead, it seeks back.
                if (-behind > format_.bytes_for(kSeekToLand)) {
                    seek_to_ = std::max<int64_t>(0, due);
                    position_ = seek_to_;
                    continue;
                }
                silence_ = -behind - -behind % frame_bytes;
            }
            fresh = false;
            landed_ = true;
            restart = true;
            // The landing itself puts the stream on its anchor.
            shift_ = 0;
            // When the next byte is due by the anchor (the null sink plays to that).
            start = anchor_->at + format_.duration_of(position_ - anchor_->position);
            if (server_sink) {
                check_landing_ = true;
                check_from_ = position_ + format_.bytes_for(kSettleAfterLanding);
            }
        }
        const int64_t quiet = std::exchange(silence_, 0);
        if (quiet > 0) silence.assign(static_cast<size_t>(quiet), 0);
        // Steering: a little of what is still to be made good goes into this write.
        const char* out = buffer.data();
        size_t out_size = pending;
        int64_t shifted = 0;
        int64_t shift_at = 0;
        if (shift_ != 0) {
            const int64_t want = std::clamp<int64_t>(shift_ / frame_bytes, -steer_step, steer_step);
            if (want == 0) {
                shift_ = 0;
            } else {
                shifted = splice(buffer.data(), pending, want, spliced, shift_at);
                if (shifted != 0) {
                    out = spliced.data();
                    out_size = spliced.size();
                }
            }
        }
        sink_->clear_interrupt();
        lock.unlock();
        if (restart) sink_->restart_timeline(start);
        bool heard = quiet <= 0 || sink_->write(silence.data(), silence.size());
        heard = heard && sink_->write(out, out_size);
        const AudioSink::Account account = sink_->account();
        const PlaybackClock::Duration measured = output_->clock->now();
        lock.lock();
        sink_taken_ = account.taken;
        // A seek that came in while these bytes went out has put the stream elsewhere: they
        // belong to the old place and count for nothing.
        if (!heard || seek_to_ >= 0) {
            fresh = true;
            continue;
        }
        remember_tail(out, out_size);
        if (quiet > 0) {
            // The silence stands for the song before the place it begins at.
            unheard_shifts_.push_back(Shift{written_, -quiet});
            written_ += quiet;
        }
        if (shifted != 0) {
            unheard_shifts_.push_back(Shift{written_ + shift_at, shifted * frame_bytes});
            // A steer meanwhile planned anew from what it saw, this shift not among it.
            if (shift_ != 0) shift_ -= shifted * frame_bytes;
        }
        written_ += static_cast<int64_t>(out_size);
        position_ += static_cast<int64_t>(pending);
        queued_ = std::min(account.unheard, written_);
        measured_at_ = measured;
        pending = 0;
        while (!unheard_shifts_.empty() && unheard_shifts_.front().out_at <= written_ - queued_) {
            unheard_shifts_.pop_front();
        }
        if (check_landing_ && position_ >= check_from_) {
            // The sound has settled: what the server says is heard now against the anchor.
            check_landing_ = false;
            last_check_ = measured;
            if (anchor_) steer_to_anchor(true);
        } else if (keep_time_ && server_sink && anchor_ && landed_ && !check_landing_ &&
                   measured - last_check_ >= kKeepTimeCheck) {
            // A stream that keeps time stays on its anchor: a glitch of its own output is made
            // good as soon as the output tells of it, not when the caller next steers.
            last_check_ = measured;
            steer_to_anchor(false);
        }
    }
    source_->set_wait_observer(nullptr);
}

}  // namespace quarvel::audio_detail
