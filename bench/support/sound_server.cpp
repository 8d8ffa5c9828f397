#include "bench/support/sound_server.h"

#ifdef QUARVEL_HAVE_PULSE
#include <pulse/error.h>
#include <pulse/simple.h>
#endif
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace quarvel::bench {

// ---- The sound server ----------------------------------------------------------------------

PrivateSoundServer::PrivateSoundServer(const std::string& folder) {
    const std::string program = "/usr/bin/pulseaudio";
    if (!std::filesystem::exists(program)) return;
    const std::string runtime = folder + "/run";
    const std::string home = folder + "/home";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home);
    chmod(runtime.c_str(), 0700);
    const std::string socket = folder + "/native";
    const std::string script = folder + "/bench.pa";
    {
        std::ofstream out(script);
        out << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
            << "load-module module-null-sink sink_name=rec channels=2 rate=44100 "
               "channel_map=front-left,front-right\n"
            << "load-module module-remap-sink sink_name=left master=rec channels=1 "
               "channel_map=mono master_channel_map=front-left remix=no\n"
            << "load-module module-remap-sink sink_name=right master=rec channels=1 "
               "channel_map=mono master_channel_map=front-right remix=no\n"
            << "set-default-sink rec\n";
    }
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{program, "-n", "-F", script, "--daemonize=no",
                                 "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
                                 "--high-priority=no", "--realtime=no", "--disable-shm=yes",
                                 "--log-target=stderr"},
        std::map<std::string, std::string>{{"HOME", home},
                                           {"XDG_RUNTIME_DIR", runtime},
                                           {"PULSE_RUNTIME_PATH", runtime},
                                           {"PULSE_STATE_PATH", home},
                                           {"DISPLAY", ""}},
        folder + "/pulseaudio.log");
    address_ = "unix:" + socket;
    for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(socket)) {
            ok_ = true;
            return;
        }
        if (!daemon_->running()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// ---- The recorder --------------------------------------------------------------------------

Recorder::Recorder(const std::string& server_address) {
#ifdef QUARVEL_HAVE_PULSE
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = kRate;
    spec.channels = 2;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &spec));
    int error = 0;
    pa_simple* connection =
        pa_simple_new(server_address.c_str(), "quarvel-bench", PA_STREAM_RECORD, "rec.monitor",
                      "recording", &spec, nullptr, &attr, &error);
    if (connection == nullptr) {
        std::fprintf(stderr, "cannot record: %s\n", pa_strerror(error));
        return;
    }
    ok_ = true;
    start_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this, connection] { run(connection); });
#else
    (void)server_address;
    std::fprintf(stderr, "cannot record: built without libpulse-simple\n");
#endif
}

Recorder::~Recorder() {
    stop();
}

void Recorder::stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void Recorder::run(void* handle) {
#ifdef QUARVEL_HAVE_PULSE
    auto* connection = static_cast<pa_simple*>(handle);
    constexpr std::size_t kFrames = 441;
    std::vector<int16_t> buffer(kFrames * 2);
    std::vector<double> starts;  // estimates of the first sample's moment, in seconds
    const SteadyTime origin = std::chrono::steady_clock::now();
    std::size_t total = 0;
    while (!stop_.load()) {
        int error = 0;
        if (pa_simple_read(connection, buffer.data(), buffer.size() * 2, &error) < 0) break;
        const SteadyTime now = std::chrono::steady_clock::now();
        const pa_usec_t latency = pa_simple_get_latency(connection, &error);
        total += kFrames;
        {
            std::lock_guard lock(mutex_);
            samples_.insert(samples_.end(), buffer.begin(), buffer.end());
        }
        if (latency != static_cast<pa_usec_t>(-1) && total > kRate) {
            starts.push_back(std::chrono::duration<double>(now - origin).count() -
                             static_cast<double>(latency) / 1e6 -
                             static_cast<double>(total) / kRate);
        }
    }
    pa_simple_free(connection);
    if (!starts.empty()) {
        std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
        std::lock_guard lock(mutex_);
        start_ = origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(starts[starts.size() / 2]));
    }
#else
    (void)handle;
#endif
}

std::vector<float> Recorder::channel(int which) const {
    std::lock_guard lock(mutex_);
    std::vector<float> result(samples_.size() / 2);
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] =
            static_cast<float>(samples_[2 * i + static_cast<std::size_t>(which)]) / 32768.0f;
    }
    return result;
}

std::size_t Recorder::frames() const {
    std::lock_guard lock(mutex_);
    return samples_.size() / 2;
}

std::optional<std::size_t> Recorder::first_sound(std::size_t from, float level) const {
    const auto threshold = static_cast<int>(level * 32768.0f);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 2 * from; i < samples_.size(); ++i) {
        if (std::abs(static_cast<int>(samples_[i])) > threshold) return i / 2;
    }
    return std::nullopt;
}

SteadyTime Recorder::time_of(std::size_t frame) const {
    return start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(static_cast<double>(frame) / kRate));
}

}  // namespace quarvel::bench
