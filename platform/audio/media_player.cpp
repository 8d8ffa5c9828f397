/*
 * Wraps an AudioEngine so that one file stream at a time can be opened, played, stopped and
 * queried, with its end notice delivered through a WindowPoster. Impl lives in a shared_ptr so the
 * engine's end callback can hold it weakly. A mutex guards the current handle, a generation
 * counter and the end handler. Each method copies the handle under the lock and calls the engine
 * outside it. open() and close() both bump the generation, so a notice from an earlier stream is
 * dropped.
 */
#include "platform/audio/media_player.h"

#include <mutex>

#include "platform/audio/audio_engine.h"

namespace quarvel {

struct MediaPlayer::Impl {
    WindowPoster poster;
    AudioEngine engine;
    // Set by the first init that succeeds; after a failed init each open() tries again.
    bool engine_ready = false;
    mutable std::mutex mutex;  // guards the fields below
    StreamHandle stream = 0;
    uint64_t generation = 0;  // which open() an end notice belongs to
    std::function<void()> on_end;

    Impl(WindowPoster poster_in, AudioOutputOptions options)
        : poster(std::move(poster_in)), engine(std::move(options)) {}
};

MediaPlayer::MediaPlayer(WindowPoster poster, AudioOutputOptions options)
    : impl_(std::make_shared<Impl>(std::move(poster), std::move(options))) {}

MediaPlayer::~MediaPlayer() {
    // The stream is freed before the engine itself.
    close();
    impl_->engine.free();
}

bool MediaPlayer::open(const std::string& path) {
    close();
    if (!impl_->engine_ready) impl_->engine_ready = impl_->engine.init(-1);
    if (!impl_->engine_ready) return false;
    const StreamHandle stream = impl_->engine.create_file_stream(path);
    if (stream == 0) return false;
    uint64_t generation = 0;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stream = stream;
        generation = ++impl_->generation;
    }
    // The notice holds the player weakly: a player closed or gone by the time the
    // window thread runs it hears nothing.
    std::weak_ptr<Impl> weak = impl_;
    impl_->engine.set_end_callback(stream, [weak, generation] {
        auto impl = weak.lock();
        if (!impl || !impl->poster) return;
        // The posted task takes its own weak reference, so while it waits in the queue it does not
        // keep the player alive either.
        impl->poster([weak, generation] {
            auto live = weak.lock();
            if (!live) return;
            std::function<void()> handler;
            {
                std::lock_guard lock(live->mutex);
                if (live->generation != generation || live->stream == 0) return;
                // The handler is copied out and called after the lock is released, so it may call
                // open(), close() or set_end_handler() without deadlocking on the non-recursive
                // mutex.
                handler = live->on_end;
            }
            if (handler) handler();
        });
    });
    return true;
}

void MediaPlayer::close() {
    StreamHandle stream = 0;
    {
        std::lock_guard lock(impl_->mutex);
        stream = impl_->stream;
        // Clearing the handle under the lock means only one of two concurrent close() calls frees
        // the stream.
        impl_->stream = 0;
        ++impl_->generation;
    }
    if (stream != 0) impl_->engine.stream_free(stream);
}

bool MediaPlayer::is_open() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->stream != 0;
}

bool MediaPlayer::play() {
    StreamHandle stream = 0;
    {
        std::lock_guard lock(impl_->mutex);
        stream = impl_->stream;
    }
    if (stream == 0) return false;
    AudioEngine& engine = impl_->engine;
    const int64_t length = engine.length(stream);
    // A stopped stream whose position has reached a known, positive length is restarted from the
    // beginning; otherwise play goes on from the current position.
    const bool at_end =
        engine.state(stream) == 0 && length > 0 && engine.position(stream) >= length;
    return engine.play(stream, at_end);
}

bool MediaPlayer::stop() {
    StreamHandle stream = 0;
    {
        std::lock_guard lock(impl_->mutex);
        stream = impl_->stream;
    }
    return stream != 0 && impl_->engine.stop(stream);
}

int MediaPlayer::state() const {
    StreamHandle stream = 0;
    {
        std::lock_guard lock(impl_->mutex);
        stream = impl_->stream;
    }
    if (stream == 0) return Other;
    switch (impl_->engine.state(stream)) {
        // Engine states 1 and 2 both report as Playing.
        case 1:
        case 2:
            return Playing;
        case 3:
            return Paused;
        default:
            return Stopped;
    }
}

int64_t MediaPlayer::length_ms() const {
    StreamHandle stream = 0;
    {
        std::lock_guard lock(impl_->mutex);
        stream = impl_->stream;
    }
    if (stream == 0) return 0;
    const int64_t bytes = impl_->engine.length(stream);
    const double seconds = impl_->engine.bytes_to_seconds(stream, bytes);
    // When the conversion gives no positive number of seconds the length is 0; otherwise the
    // milliseconds are truncated.
    return seconds > 0 ? static_cast<int64_t>(seconds * 1000.0) : 0;
}

int MediaPlayer::length_seconds() const {
    // Truncates: 59999 ms gives 59.
    return static_cast<int>(length_ms() / 1000);
}

void MediaPlayer::set_end_handler(std::function<void()> handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->on_end = std::move(handler);
}

}  // namespace quarvel
