#include "platform/audio/audio_engine.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "platform/audio/audio_stream.h"
#include "platform/audio/byte_source.h"
#include "platform/audio/mp3_decoder.h"

namespace quarvel {

using audio_detail::AudioStream;

struct AudioEngine::Impl {
    AudioOutputOptions options;
    mutable std::mutex mutex;
    std::shared_ptr<audio_detail::EngineOutput> output;  // null while not initialised
    std::string output_failure;                          // of the last init
    std::map<StreamHandle, std::shared_ptr<AudioStream>> streams;
    StreamHandle last_handle = 0;

    std::shared_ptr<AudioStream> find(StreamHandle handle) {
        std::lock_guard lock(mutex);
        auto it = streams.find(handle);
        return it == streams.end() ? nullptr : it->second;
    }

    std::shared_ptr<audio_detail::EngineOutput> current_output() {
        std::lock_guard lock(mutex);
        return output;
    }

    StreamHandle add(std::shared_ptr<audio_detail::ByteSource> source, bool exact_length,
                     std::optional<std::chrono::steady_clock::time_point> deadline = {}) {
        auto engine_output = current_output();
        if (!engine_output || !source) return 0;
        if (deadline && !source->wait_ready(*deadline)) return 0;
        source->set_read_deadline(deadline);
        auto decoder = audio_detail::Mp3Decoder::open(source, exact_length);
        source->set_read_deadline(std::nullopt);
        if (!decoder) return 0;
        auto stream = std::make_shared<AudioStream>(source, std::move(decoder), engine_output);
        std::unique_lock lock(mutex);
        if (output != engine_output) {
            // free() ran meanwhile: the stream belongs to an output that is gone.
            lock.unlock();
            stream->shut_down();
            return 0;
        }
        // Handles are never reused; after four billion streams 0 is skipped.
        do {
            ++last_handle;
        } while (last_handle == 0 || streams.count(last_handle) != 0);
        streams.emplace(last_handle, std::move(stream));
        return last_handle;
    }
};

AudioEngine::AudioEngine(AudioOutputOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
}

AudioEngine::~AudioEngine() {
    free();
}

bool AudioEngine::init(int device, int frequency) {
    if (frequency <= 0 || device < -1) return false;
    std::lock_guard lock(impl_->mutex);
    if (impl_->output) return false;
    audio_detail::SinkKind kind = audio_detail::SinkKind::Null;
    bool fell_back = false;
    const bool chosen =
        audio_detail::choose_sink(impl_->options, device, kind, fell_back, impl_->output_failure);
    if (!chosen) return false;
    auto output = std::make_shared<audio_detail::EngineOutput>();
    output->kind = kind;
    output->fell_back = fell_back;
    output->options = impl_->options;
    output->clock = impl_->options.clock ? impl_->options.clock : make_real_time_clock();
    impl_->output = std::move(output);
    return true;
}

bool AudioEngine::free() {
    std::map<StreamHandle, std::shared_ptr<AudioStream>> streams;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->output) return false;
        impl_->output.reset();
        streams.swap(impl_->streams);
    }
    for (auto& [handle, stream] : streams) stream->shut_down();
    return true;
}

bool AudioEngine::is_initialised() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->output != nullptr;
}

std::string AudioEngine::output_failure() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->output_failure;
}

AudioOutputInUse AudioEngine::output_in_use() const {
    std::lock_guard lock(impl_->mutex);
    const auto& output = impl_->output;
    if (!output) return AudioOutputInUse::None;
    if (output->kind == audio_detail::SinkKind::SoundServer) return AudioOutputInUse::SoundServer;
    return output->fell_back ? AudioOutputInUse::SilentFallback : AudioOutputInUse::Silent;
}

StreamHandle AudioEngine::create_file_stream(const std::string& path, int64_t offset) {
    if (!is_initialised()) return 0;
    return impl_->add(audio_detail::open_file_source(path, offset), true);
}

StreamHandle AudioEngine::create_memory_stream(std::string bytes, int64_t offset) {
    if (!is_initialised() || bytes.empty()) return 0;
    return impl_->add(audio_detail::make_memory_source(std::move(bytes), offset), true);
}

StreamHandle AudioEngine::create_url_stream(const std::string& url, int64_t offset,
                                            int wait_limit_ms) {
    if (!is_initialised()) return 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, wait_limit_ms));
    return impl_->add(audio_detail::open_url_source(url, offset), false, deadline);
}

bool AudioEngine::play(StreamHandle stream, bool restart) {
    auto found = impl_->find(stream);
    return found && found->play(restart);
}

bool AudioEngine::pause(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found && found->pause();
}

bool AudioEngine::stop(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found && found->stop();
}

int AudioEngine::state(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found ? found->state() : 0;
}

bool AudioEngine::stream_free(StreamHandle stream) {
    std::shared_ptr<AudioStream> found;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->streams.find(stream);
        if (it == impl_->streams.end()) return false;
        found = std::move(it->second);
        impl_->streams.erase(it);
    }
    found->shut_down();
    return true;
}

int64_t AudioEngine::position(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found ? found->position() : -1;
}

int64_t AudioEngine::length(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found ? found->length() : -1;
}

bool AudioEngine::set_position(StreamHandle stream, int64_t bytes) {
    auto found = impl_->find(stream);
    return found && found->set_position(bytes);
}

double AudioEngine::bytes_to_seconds(StreamHandle stream, int64_t bytes) {
    auto found = impl_->find(stream);
    if (!found || bytes < 0) return -1.0;
    return static_cast<double>(bytes) / static_cast<double>(found->format().bytes_per_second());
}

int64_t AudioEngine::seconds_to_bytes(StreamHandle stream, double seconds) {
    auto found = impl_->find(stream);
    if (!found || !(seconds >= 0.0) || !std::isfinite(seconds)) return -1;
    const double frames = std::floor(seconds * found->format().rate + 1e-6);
    if (frames > 9e15) return -1;
    return static_cast<int64_t>(frames) * found->format().frame_bytes();
}

int AudioEngine::sample_rate(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found ? found->format().rate : 0;
}

int AudioEngine::channels(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found ? found->format().channels : 0;
}

std::string AudioEngine::id3v1_tag(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found ? found->id3v1_tag() : std::string();
}

bool AudioEngine::fft256(StreamHandle stream, float* out) {
    auto found = impl_->find(stream);
    if (!found || out == nullptr) return false;
    found->fft256(out);
    return true;
}

bool AudioEngine::set_volume(float volume) {
    if (!(volume >= 0.0f && volume <= 1.0f)) return false;
    auto output = impl_->current_output();
    if (!output) return false;
    output->volume.store(volume);
    return true;
}

float AudioEngine::volume() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->output ? impl_->output->volume.load() : -1.0f;
}

bool AudioEngine::set_keep_time(StreamHandle stream, bool keep) {
    auto found = impl_->find(stream);
    if (!found) return false;
    found->set_keep_time(keep);
    return true;
}

bool AudioEngine::steer(StreamHandle stream, int64_t bytes) {
    auto found = impl_->find(stream);
    return found && found->steer(bytes);
}

int64_t AudioEngine::steering(StreamHandle stream) {
    auto found = impl_->find(stream);
    return found ? found->steering() : 0;
}

bool AudioEngine::set_end_callback(StreamHandle stream, std::function<void()> callback) {
    auto found = impl_->find(stream);
    if (!found) return false;
    found->set_end_callback(std::move(callback));
    return true;
}

}  // namespace quarvel
