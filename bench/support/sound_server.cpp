/*
 * Runs a private PulseAudio daemon from a generated script, suspends its sinks through a threaded
 * main loop, and records the stereo "rec" monitor on a background thread. PrivateSoundServer
 * writes the script, launches the daemon with its home, runtime and state paths inside the bench
 * folder, and waits for its socket; SinkSwitch and Recorder then connect to its address(). The
 * recorder's thread appends samples under mutex_ and, after each read, estimates when the first
 * frame was captured. Once stopped, it turns those estimates into start_ and one start per 5 s
 * block, which seconds_at, time_of and drift_ms read. Built without libpulse, the switch and
 * recorder report failure.
 */
#include "bench/support/sound_server.h"

#ifdef QUARVEL_HAVE_PULSE
#include <pulse/error.h>
#include <pulse/pulseaudio.h>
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
    // Without the daemon binary, ok_ stays false and address_ stays empty.
    if (!std::filesystem::exists(program)) return;
    const std::string runtime = folder + "/run";
    const std::string home = folder + "/home";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home);
    chmod(runtime.c_str(), 0700);
    const std::string socket = folder + "/native";
    const std::string script = folder + "/bench.pa";
    {
        // The inner scope closes the stream, so the script is flushed before the daemon reads it.
        std::ofstream out(script);
        // The remap sinks take mono input and write it, with remixing off, only to their named
        // channel of "rec". A program playing into "left" therefore lands on channel 0 of the
        // recording alone.
        out << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
            << "load-module module-null-sink sink_name=rec channels=2 rate=44100 "
               "channel_map=front-left,front-right\n"
            << "load-module module-remap-sink sink_name=left master=rec channels=1 "
               "channel_map=mono master_channel_map=front-left remix=no\n"
            << "load-module module-remap-sink sink_name=right master=rec channels=1 "
               "channel_map=mono master_channel_map=front-right remix=no\n"
            << "set-default-sink rec\n";
    }
    // -n skips the default script and -F loads this one. An idle exit time of -1 keeps the server
    // up between programs. The environment points every path the daemon uses into the folder and
    // empties DISPLAY.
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
    // The address is set before the wait, so it is filled in even when ok_ ends false.
    address_ = "unix:" + socket;
    // Waits up to 100 × 50 ms = 5 s for the socket to appear, and gives up at once if the daemon
    // has exited.
    for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(socket)) {
            ok_ = true;
            return;
        }
        if (!daemon_->running()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// ---- The sink switch -----------------------------------------------------------------------

#ifdef QUARVEL_HAVE_PULSE
namespace {
// Wakes whatever thread is in pa_threaded_mainloop_wait; the 0 means the signaller does not wait
// for that thread to accept.
void wake_loop(void* loop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}
}  // namespace
#endif

// The state callback signals the loop on each context state change. The lock is held from before
// the start so that no signal can fall between a state check and the wait, which releases the lock
// while it sleeps. The loop ends at READY (ok_) or at a failed or terminated state. Members
// created before a failure are still released by the destructor.
SinkSwitch::SinkSwitch(const std::string& server_address) {
#ifdef QUARVEL_HAVE_PULSE
    auto* loop = pa_threaded_mainloop_new();
    if (loop == nullptr) return;
    loop_ = loop;
    auto* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "quarvel-bench-switch");
    if (context == nullptr) return;
    context_ = context;
    pa_context_set_state_callback(
        context, [](pa_context*, void* user) { wake_loop(user); }, loop);
    pa_threaded_mainloop_lock(loop);
    if (pa_threaded_mainloop_start(loop) >= 0 &&
        pa_context_connect(context, server_address.c_str(), PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                ok_ = true;
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            pa_threaded_mainloop_wait(loop);
        }
    }
    pa_threaded_mainloop_unlock(loop);
#else
    (void)server_address;
#endif
}

// The loop thread is stopped before the context is disconnected and released, so no callback runs
// during teardown. The loop is freed last.
SinkSwitch::~SinkSwitch() {
#ifdef QUARVEL_HAVE_PULSE
    auto* loop = static_cast<pa_threaded_mainloop*>(loop_);
    auto* context = static_cast<pa_context*>(context_);
    if (loop != nullptr) pa_threaded_mainloop_stop(loop);
    if (context != nullptr) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    if (loop != nullptr) pa_threaded_mainloop_free(loop);
#endif
}

// The callback stores the server's verdict and signals the loop. The wait keeps `answer`, which
// lives on this stack, in use until the operation leaves RUNNING. If no operation could be issued,
// success stays 0 and the result is false.
bool SinkSwitch::suspend(const std::string& sink, bool suspended) {
#ifdef QUARVEL_HAVE_PULSE
    if (!ok_) return false;
    auto* loop = static_cast<pa_threaded_mainloop*>(loop_);
    auto* context = static_cast<pa_context*>(context_);
    struct Answer {
        pa_threaded_mainloop* loop;
        int success = 0;
    } answer{loop};
    pa_threaded_mainloop_lock(loop);
    pa_operation* operation = pa_context_suspend_sink_by_name(
        context, sink.c_str(), suspended ? 1 : 0,
        [](pa_context*, int success, void* user) {
            auto* a = static_cast<Answer*>(user);
            a->success = success;
            wake_loop(a->loop);
        },
        &answer);
    if (operation != nullptr) {
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_threaded_mainloop_wait(loop);
        }
        pa_operation_unref(operation);
    }
    pa_threaded_mainloop_unlock(loop);
    return answer.success != 0;
#else
    (void)sink;
    (void)suspended;
    // Without libpulse, no sink can be switched.
    return false;
#endif
}

// ---- The recorder --------------------------------------------------------------------------

Recorder::Recorder(const std::string& server_address) {
#ifdef QUARVEL_HAVE_PULSE
    // Signed 16-bit stereo at kRate; maxlength -1 leaves it to the server. fragsize asks for 10 ms
    // a fragment: 441 frames × 4 bytes = 1764 bytes.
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
    {
        // A rough first moment, until run() replaces it with the median of its estimates once the
        // recording stops.
        std::lock_guard lock(mutex_);
        start_ = std::chrono::steady_clock::now();
    }
    // The thread owns the connection and frees it when it ends.
    thread_ = std::thread([this, connection] { run(connection); });
#else
    (void)server_address;
    std::fprintf(stderr, "cannot record: built without libpulse-simple\n");
#endif
}

Recorder::~Recorder() {
    stop();
}

// The flag is checked only between reads, so stopping waits for the current 10 ms read. A second
// call, such as from the destructor, finds the thread no longer joinable.
void Recorder::stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void Recorder::run(void* handle) {
#ifdef QUARVEL_HAVE_PULSE
    auto* connection = static_cast<pa_simple*>(handle);
    // 441 frames is 10 ms at 44,100 Hz. The read size is given in bytes: two channels of two bytes
    // each.
    constexpr std::size_t kFrames = 441;
    std::vector<int16_t> buffer(kFrames * 2);
    // Estimates of the first sample's moment, in seconds, with the frame each was taken at.
    std::vector<std::pair<std::size_t, double>> starts;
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
        // Each estimate places frame 0 at now − latency − total/kRate after origin. For example,
        // 3.050 s − 0.020 s − 132300/44100 s = 0.030 s. Estimates are taken only once more than a
        // second of frames has been read, and only when the latency is known.
        if (latency != static_cast<pa_usec_t>(-1) && total > kRate) {
            starts.emplace_back(total, std::chrono::duration<double>(now - origin).count() -
                                           static_cast<double>(latency) / 1e6 -
                                           static_cast<double>(total) / kRate);
        }
    }
    // A failed read also ends the recording here.
    pa_simple_free(connection);
    // With no estimates, start_ keeps the constructor's moment and block_starts_ stays empty, so
    // start_near falls back to start_.
    if (starts.empty()) return;
    // Takes its own copy; for an even count it picks the upper of the two middle values.
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    const auto at = [&](double seconds) {
        return origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
    };
    std::vector<double> all;
    // Groups the estimates by the 5 s block (220,500 frames) in which each was taken.
    std::map<std::size_t, std::vector<double>> by_block;
    for (const auto& [frame, start] : starts) {
        all.push_back(start);
        by_block[frame / kBlockFrames].push_back(start);
    }
    std::lock_guard lock(mutex_);
    start_ = at(median(all));
    // The sound server's pace and the steady clock part a little over a long recording, and
    // the recorder's reads come late on a loaded machine: the first moment as each stretch of
    // the recording has it, by the median of its own estimates.
    block_starts_.clear();
    // Makes one entry for each block that holds recorded frames. For example, total 441,000 gives
    // (440,999)/220,500 = 1, so blocks 0 and 1. A block without estimates uses the overall median.
    for (std::size_t block = 0; block <= (total - 1) / kBlockFrames; ++block) {
        auto it = by_block.find(block);
        block_starts_.push_back(it == by_block.end() ? start_ : at(median(it->second)));
    }
#else
    (void)handle;
#endif
}

// Copies under the lock, so it can be called while recording goes on; samples are scaled by
// 1/32768.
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
    // The threshold is truncated and must be strictly exceeded. For example, level 0.01 gives 327.
    // The scan runs over interleaved samples, and i/2 is the frame.
    const auto threshold = static_cast<int>(level * 32768.0f);
    std::lock_guard lock(mutex_);
    for (std::size_t i = 2 * from; i < samples_.size(); ++i) {
        if (std::abs(static_cast<int>(samples_[i])) > threshold) return i / 2;
    }
    return std::nullopt;
}

SteadyTime Recorder::start_near(std::size_t frame) const {
    // Frames beyond the last block, or any frame before run() has finished, use start_.
    const std::size_t block = frame / kBlockFrames;
    return block < block_starts_.size() ? block_starts_[block] : start_;
}

double Recorder::seconds_at(SteadyTime time) const {
    std::lock_guard lock(mutex_);
    // First finds a rough frame from start_ to pick the block, then measures from that block's own
    // start. Moments before start_ count as block 0.
    const double rough = std::chrono::duration<double>(time - start_).count();
    const std::size_t frame = rough > 0 ? static_cast<std::size_t>(rough * kRate) : 0;
    return std::chrono::duration<double>(time - start_near(frame)).count();
}

SteadyTime Recorder::time_of(std::size_t frame) const {
    std::lock_guard lock(mutex_);
    // The frame's offset at kRate, added to its block's start.
    return start_near(frame) +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
               std::chrono::duration<double>(static_cast<double>(frame) / kRate));
}

double Recorder::drift_ms() const {
    std::lock_guard lock(mutex_);
    // Zero until run() has finished.
    if (block_starts_.empty()) return 0;
    const auto [low, high] = std::minmax_element(block_starts_.begin(), block_starts_.end());
    return std::chrono::duration<double, std::milli>(*high - *low).count();
}

}  // namespace quarvel::bench
