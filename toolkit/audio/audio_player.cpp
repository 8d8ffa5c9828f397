#include "toolkit/audio/audio_player.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <array>
#include <filesystem>
#include <mutex>

namespace quarvel {

struct AudioPlayer::Shared {
    explicit Shared(AudioOutputOptions options) : engine(std::move(options)) {}
    AudioEngine engine;
    std::mutex mutex;
    StreamHandle latest = 0;  // the stream the last create_stream made
};

AudioPlayer::AudioPlayer() : AudioPlayer(AudioOutputOptions{}) {}

AudioPlayer::AudioPlayer(AudioOutputOptions options)
    : AudioPlayer(std::make_shared<Shared>(std::move(options))) {}

AudioPlayer::AudioPlayer(std::shared_ptr<Shared> shared)
    : shared_(std::move(shared)), bar_heights_(128, 0.0f), cap_heights_(128, 0.0f) {}

AudioPlayer::~AudioPlayer() = default;

void AudioPlayer::destroy() {
    bar_heights_.clear();
    bar_heights_.shrink_to_fit();
    cap_heights_.clear();
    cap_heights_.shrink_to_fit();
}

std::unique_ptr<AudioPlayer> AudioPlayer::copy() const {
    std::unique_ptr<AudioPlayer> twin(new AudioPlayer(shared_));
    if (canvas_) twin->canvas_ = std::make_unique<QImage>(canvas_->copy());
    if (background_) twin->background_ = std::make_unique<QImage>(background_->copy());
    twin->canvas_ready_ = canvas_ready_;
    twin->has_background_ = has_background_;
    twin->bar_heights_ = bar_heights_;
    twin->cap_heights_ = cap_heights_;
    return twin;
}

int AudioPlayer::init(int device, int frequency, int, intptr_t) {
    return shared_->engine.init(device, frequency) ? 1 : 0;
}

AudioOutputInUse AudioPlayer::output_in_use() const {
    return shared_->engine.output_in_use();
}

std::string AudioPlayer::output_failure() const {
    return shared_->engine.output_failure();
}

int AudioPlayer::free() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->latest = 0;
    }
    return shared_->engine.free() ? 1 : 0;
}

StreamHandle AudioPlayer::create_stream(const std::string& file_name, const std::string& data,
                                        const std::string& url, int offset) {
    if (file_name.empty() && data.empty() && url.empty()) return 0;
    AudioEngine& engine = shared_->engine;
    StreamHandle stream = 0;
    std::error_code error;
    if (!file_name.empty() && std::filesystem::is_regular_file(file_name, error)) {
        stream = engine.create_file_stream(file_name, offset);
    } else if (!data.empty()) {
        stream = engine.create_memory_stream(data, offset);
    } else if (!url.empty()) {
        stream = engine.create_url_stream(url, offset);
    }
    if (stream == 0) return 0;
    StreamHandle previous = 0;
    {
        std::lock_guard lock(shared_->mutex);
        previous = shared_->latest;
        shared_->latest = stream;
    }
    if (previous != 0) engine.stream_free(previous);
    return stream;
}

int AudioPlayer::play(StreamHandle handle, int restart) {
    if (handle == 0) return 0;
    return shared_->engine.play(handle, restart != 0) ? 1 : 0;
}

int AudioPlayer::pause(StreamHandle handle) {
    return shared_->engine.pause(handle) ? 1 : 0;
}

int AudioPlayer::stop(StreamHandle handle) {
    return shared_->engine.stop(handle) ? 1 : 0;
}

int64_t AudioPlayer::get_position(StreamHandle handle) {
    return shared_->engine.position(handle);
}

int AudioPlayer::set_position(StreamHandle handle, int64_t position) {
    return shared_->engine.set_position(handle, position) ? 1 : 0;
}

int64_t AudioPlayer::get_length(StreamHandle handle) {
    return shared_->engine.length(handle);
}

std::string AudioPlayer::get_tags(StreamHandle handle) {
    const std::string tag = shared_->engine.id3v1_tag(handle);
    const size_t end = tag.find('\0');
    return end == std::string::npos ? tag : tag.substr(0, end);
}

StreamState AudioPlayer::is_active(StreamHandle handle) {
    // The engine counts its states 0 to 3 in the same order.
    switch (shared_->engine.state(handle)) {
        case 1:
            return StreamState::playing;
        case 2:
            return StreamState::stalled;
        case 3:
            return StreamState::paused;
        default:
            return StreamState::stopped;
    }
}

int AudioPlayer::stream_free(StreamHandle handle) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->latest == handle) shared_->latest = 0;
    }
    return shared_->engine.stream_free(handle) ? 1 : 0;
}

int AudioPlayer::get_fft(StreamHandle handle, std::vector<float>& out) {
    std::array<float, 128> values{};
    if (!shared_->engine.fft256(handle, values.data())) return -1;
    out.assign(values.begin(), values.end());
    return 256 * 2 * shared_->engine.channels(handle);
}

int AudioPlayer::set_keep_time(StreamHandle handle, bool keep) {
    return shared_->engine.set_keep_time(handle, keep) ? 1 : 0;
}

int AudioPlayer::steer(StreamHandle handle, int64_t position) {
    return shared_->engine.steer(handle, position) ? 1 : 0;
}

int64_t AudioPlayer::steering(StreamHandle handle) {
    return shared_->engine.steering(handle);
}

int AudioPlayer::set_volume(float volume) {
    return shared_->engine.set_volume(volume) ? 1 : 0;
}

float AudioPlayer::get_volume() {
    return shared_->engine.volume();
}

double AudioPlayer::bytes_to_seconds(StreamHandle handle, int64_t position) {
    return shared_->engine.bytes_to_seconds(handle, position);
}

int64_t AudioPlayer::seconds_to_bytes(StreamHandle handle, double seconds) {
    return shared_->engine.seconds_to_bytes(handle, seconds);
}

int AudioPlayer::colour_component(int colour, int which) {
    const int64_t value = colour;
    // Rounded down, so the pieces of a negative colour still add up to it.
    int64_t hi = value / 65536;
    if (value % 65536 < 0) --hi;
    const int64_t rest = value - hi * 65536;
    const int64_t mid = rest / 256;
    switch (which) {
        case 1:
            return static_cast<int>(rest - mid * 256);
        case 2:
            return static_cast<int>(mid);
        case 3:
            return static_cast<int>(hi);
        default:
            return 0;
    }
}

namespace {

QColor from_colour_ref(int colour) {
    return QColor(AudioPlayer::colour_component(colour, 1),
                  AudioPlayer::colour_component(colour, 2),
                  AudioPlayer::colour_component(colour, 3) & 0xFF);
}

bool has_visible_pixel(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) != 0) return true;
        }
    }
    return false;
}

// Heights are floats; a difference under this counts as none.
constexpr float kTolerance = 1e-7f;

}  // namespace

void AudioPlayer::paint_spectrum(QImage& target, StreamHandle handle, int top_colour,
                                 int bottom_colour, int bar_colour, int step) {
    if (bar_heights_.size() < 128 || cap_heights_.size() < 128) return;  // destroyed
    if (target.isNull() || target.width() <= 0 || target.height() <= 0) return;
    if (!canvas_ready_) {
        canvas_ = std::make_unique<QImage>(target.size(), QImage::Format_ARGB32);
        if (has_visible_pixel(target)) {
            background_ = std::make_unique<QImage>(target.convertToFormat(QImage::Format_ARGB32));
            has_background_ = true;
        }
        canvas_ready_ = true;
    }
    QImage& canvas = *canvas_;
    const int width = canvas.width();
    const int height = canvas.height();
    if (has_background_) {
        canvas = background_->copy();
    } else {
        canvas.fill(Qt::transparent);
    }
    {
        QPainter painter(&canvas);
        if (!has_background_ && (top_colour != 0 || bottom_colour != 0)) {
            QLinearGradient gradient(0, 0, 0, height);
            gradient.setColorAt(0, from_colour_ref(top_colour));
            gradient.setColorAt(1, from_colour_ref(bottom_colour));
            painter.fillRect(0, 0, width, height, gradient);
        }
    }
    std::vector<float> fft;
    if (get_fft(handle, fft) == -1) return;  // the target keeps its old picture

    QPainter painter(&canvas);
    painter.setPen(from_colour_ref(bar_colour));
    const float full = static_cast<float>(height);
    // Bins go to the columns 1, 1 + step, ... while they fit; at most 128 of them, so a
    // step of 0 cannot loop for ever.
    for (int bin = 0; bin < 128; ++bin) {
        const int64_t x = 1 + int64_t{bin} * step;
        if (step >= 0 ? x > width : x < width) break;
        const auto h = static_cast<float>(static_cast<int64_t>(fft[bin] * full * 10.0f));
        float& bar = bar_heights_[bin];
        float& cap = cap_heights_[bin];
        if (h - bar > kTolerance) {
            bar = h;
            if (bar - (full - 2) > kTolerance) {
                bar = full - 2;
                cap = full;
            }
            if (bar - (cap + 2) > kTolerance) cap = bar + 2;
        } else {
            bar -= 3;
            cap -= 1;
            if (bar < 1 - kTolerance) bar = 1;
        }
        const int column = static_cast<int>(x);
        painter.drawLine(column, static_cast<int>(full - bar), column, height);
        if (cap - 2 > kTolerance) {
            painter.drawLine(column, static_cast<int>(full - cap), column + 1,
                             static_cast<int>(full - cap));
        }
    }
    painter.end();
    QPainter out(&target);
    out.setCompositionMode(QPainter::CompositionMode_Source);
    out.drawImage(0, 0, canvas, 0, 0, width, height);
}

int install_audio_library() {
    return 0;
}

std::string audio_output_text(AudioOutputInUse output, const std::string& failure) {
    switch (output) {
        case AudioOutputInUse::None:
            break;
        case AudioOutputInUse::SoundServer:
            return "声音输出：PulseAudio 声音服务";
        case AudioOutputInUse::Silent:
            return "声音输出：静音输出（QUARVEL_AUDIO_SINK="
                   "null），歌曲照常播放计时，但不会发出声音";
        case AudioOutputInUse::SilentFallback:
            return "声音输出：" +
                   (failure.empty() ? std::string("没有声音服务（PulseAudio）应答") : failure) +
                   "，已改用静音输出，歌曲照常播放计时，但不会发出声音";
    }
    return {};
}

}  // namespace quarvel
