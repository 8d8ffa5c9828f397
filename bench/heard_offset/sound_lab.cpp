/*
 * Runs the outside programs the benchmark needs and records what they play. ChildProcess keeps a
 * program running in its own process group, with its output sent to a log. run_program runs a tool
 * to its end and returns its standard output and status. VirtualDisplay starts Xvfb and drives its
 * windows through xdotool, and PrivateSoundServer starts pulseaudio with a null sink rec split
 * into mono sinks left and right. Recorder captures rec.monitor on its own thread.
 */
#include "bench/heard_offset/sound_lab.h"

#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace quarvel::heard_offset {

namespace {

// Copies the environment without any entry whose name is in extra, then appends extra, so a name
// is replaced, not doubled: DISPLAY set to empty leaves one DISPLAY= entry.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> result;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (extra.count(name) == 0) result.push_back(entry);
    }
    for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
    return result;
}

// The pointers point into texts, which must outlive them and stay unchanged; the closing null ends
// the list, as exec requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (std::string& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

// ---- Programs ------------------------------------------------------------------------------

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment,
                           const std::string& log_path, const std::string& folder) {
    // Built before fork, so the child only makes system calls before exec.
    std::vector<std::string> argv_texts = arguments;
    std::vector<std::string> env_texts = environment_with(environment);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);
    pid_ = fork();
    if (pid_ == 0) {
        // A group of its own, so a signal from a terminal to the benchmark stays with it.
        setpgid(0, 0);
        // Opened in the child and truncated; if opening fails, the child keeps the parent's
        // output.
        const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
            close(log);
        }
        const int null_input = open("/dev/null", O_RDONLY);
        if (null_input >= 0) dup2(null_input, STDIN_FILENO);
        // Exit code 126 means the folder could not be entered, and 127 that exec failed.
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        // execve does no PATH search, so argv[0] must be a full path.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    end();
}

// Reaps the child without blocking once it has exited; pid_ then stays -1, so later calls return
// false.
bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// Sends SIGTERM, then polls up to 100 times 50 ms apart, about 5 s, before SIGKILL and a blocking
// wait. Clearing pid_ makes a second call, such as the destructor's, do nothing.
void ChildProcess::end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        sleep_ms(50);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

// Standard error goes to /dev/null. status is set only on a normal exit, so a failed pipe or a
// death by signal leaves it default.
Finished run_program(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment) {
    Finished finished;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return finished;
    std::vector<std::string> argv_texts = arguments;
    std::vector<std::string> env_texts = environment_with(environment);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], STDOUT_FILENO);
        const int null_output = open("/dev/null", O_WRONLY);
        if (null_output >= 0) dup2(null_output, STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Closing the parent's write end lets read see end of file when the child closes its copy.
    // Reading everything before waitpid keeps a child with a full pipe from blocking forever.
    close(pipe_ends[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        finished.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        finished.status = WEXITSTATUS(status);
    }
    return finished;
}

// ---- The display ---------------------------------------------------------------------------

VirtualDisplay::VirtualDisplay(int number, const std::string& log_path) {
    const std::string xvfb = "/usr/bin/Xvfb";
    // A number whose socket already exists is refused; otherwise name_ is set only if the socket
    // appears within about 5 s.
    if (number >= 0) {
        const std::string display = std::string(":").append(std::to_string(number));
        const std::string socket = std::string("/tmp/.X11-unix/X").append(std::to_string(number));
        if (std::filesystem::exists(socket)) {
            std::fprintf(stderr, "display :%d is in use\n", number);
            return;
        }
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{xvfb, display, "-screen", "0", "1800x1000x24", "-nolisten",
                                     "tcp"},
            std::map<std::string, std::string>{}, log_path);
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) sleep_ms(50);
        if (std::filesystem::exists(socket)) name_ = display;
        return;
    }
    // The X server writes the number it chose to a file of ours.
    const std::string number_file = log_path + ".display";
    // Xvfb inherits this descriptor through fork and writes to it by number. The file is then read
    // every 50 ms, up to about 5 s, and name_ stays empty if no number arrives.
    const int fd = open(number_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{xvfb, "-displayfd", std::to_string(fd), "-screen", "0",
                                 "1800x1000x24", "-nolisten", "tcp"},
        std::map<std::string, std::string>{}, log_path);
    close(fd);
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(number_file);
        int chosen = -1;
        if (in >> chosen && chosen >= 0) {
            name_ = std::string(":").append(std::to_string(chosen));
            return;
        }
        sleep_ms(50);
    }
}

// Searches every 200 ms until limit for a visible window of pid whose title matches exactly,
// returning the first id printed or an empty string.
std::string VirtualDisplay::find_window(pid_t pid, const std::string& title,
                                        std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        const Finished found = run_program({"xdotool", "search", "--onlyvisible", "--pid",
                                            std::to_string(pid), "--name", "^" + title + "$"},
                                           {{"DISPLAY", name_}});
        const std::string first = found.output.substr(0, found.output.find('\n'));
        if (found.status == 0 && !first.empty()) return first;
        sleep_ms(200);
    }
    return {};
}

bool VirtualDisplay::move_window(const std::string& window, int x, int y) const {
    return run_program(
               {"xdotool", "windowmove", "--sync", window, std::to_string(x), std::to_string(y)},
               {{"DISPLAY", name_}})
               .status == 0;
}

bool VirtualDisplay::click(const std::string& window, int x, int y) const {
    return run_program({"xdotool", "mousemove", "--window", window, std::to_string(x),
                        std::to_string(y), "click", "1"},
                       {{"DISPLAY", name_}})
               .status == 0;
}

// ---- The sound server ----------------------------------------------------------------------

PrivateSoundServer::PrivateSoundServer(const std::string& folder) {
    const std::string runtime = folder + "/run";
    const std::string home = folder + "/home";
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home);
    chmod(runtime.c_str(), 0700);
    const std::string socket = folder + "/native";
    const std::string script = folder + "/bench.pa";
    {
        // The script sets up anonymous access on folder/native, a stereo 44100 Hz null sink rec,
        // and sinks left and right that each feed one channel of rec without remixing, so the
        // recording's first channel is left and its second is right.
        std::ofstream out(script);
        out << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n"
            << "load-module module-null-sink sink_name=rec channels=2 rate=44100 "
               "channel_map=front-left,front-right\n"
            << "load-module module-remap-sink sink_name=left master=rec channels=1 "
               "channel_map=mono master_channel_map=front-left remix=no\n"
            << "load-module module-remap-sink sink_name=right master=rec channels=1 "
               "channel_map=mono master_channel_map=front-right remix=no\n";
    }
    // -n skips the default script, and an exit idle time of -1 keeps the daemon up with no client.
    // Its home, runtime and state paths stay inside folder, and an empty DISPLAY keeps it off X.
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "-F", script, "--daemonize=no",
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
    // ok_ is true only if the socket appears within about 5 s.
    for (int i = 0; i < 100; ++i) {
        if (std::filesystem::exists(socket)) {
            ok_ = true;
            return;
        }
        sleep_ms(50);
    }
}

// ---- The recorder --------------------------------------------------------------------------

Recorder::Recorder(const std::string& server_address) {
    pa_sample_spec spec{};
    // 16-bit stereo at 44100 Hz, as rec is; fragsize asks for 10 ms, which is 441 frames of 4
    // bytes, or 1764 bytes.
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = 44100;
    spec.channels = 2;
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10'000, &spec));
    int error = 0;
    pa_simple* connection =
        pa_simple_new(server_address.c_str(), "heard-offset", PA_STREAM_RECORD, "rec.monitor",
                      "recording", &spec, nullptr, &attr, &error);
    if (connection == nullptr) {
        std::fprintf(stderr, "cannot record: %s\n", pa_strerror(error));
        return;
    }
    ok_ = true;
    start_ = std::chrono::steady_clock::now();
    // The thread owns the connection from here and frees it when done.
    thread_ = std::thread([this, connection] { run(connection); });
}

Recorder::~Recorder() {
    stop();
}

// The flag is checked only between reads; after the join, any estimate run made is in start_.
void Recorder::stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
}

void Recorder::run(void* handle) {
    auto* connection = static_cast<pa_simple*>(handle);
    // Reads are 441 frames, 10 ms each; the byte count is 882 samples times 2.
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
        // The newest sample was heard latency ago and total frames came before it, so the first
        // began total / 44100 s earlier: 2.0 s elapsed, 20 ms latency and 66150 frames give 0.48 s
        // after origin. The first second is skipped, and -1 means no latency was known.
        if (latency != static_cast<pa_usec_t>(-1) && total > 44100) {
            starts.push_back(std::chrono::duration<double>(now - origin).count() -
                             static_cast<double>(latency) / 1e6 -
                             static_cast<double>(total) / 44100.0);
        }
    }
    pa_simple_free(connection);
    if (!starts.empty()) {
        // The median estimate is kept, so a few reads delayed by scheduling do not move it.
        std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
        std::lock_guard lock(mutex_);
        start_ = origin + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(starts[starts.size() / 2]));
    }
}

// Takes channel 0 (left) or 1 (right) from the interleaved frames under the lock, so it works
// while recording goes on.
std::vector<float> Recorder::channel(int which) const {
    std::lock_guard lock(mutex_);
    std::vector<float> result(samples_.size() / 2);
    for (std::size_t i = 0; i < result.size(); ++i) {
        result[i] =
            static_cast<float>(samples_[2 * i + static_cast<std::size_t>(which)]) / 32768.0f;
    }
    return result;
}

// ---- Load ----------------------------------------------------------------------------------

Load::Load(int threads) {
    for (int i = 0; i < threads; ++i) {
        // Each thread walks its own 4 MiB buffer until the destructor sets stop_ and joins it.
        threads_.emplace_back([this, i] {
            // Arithmetic and a walk over a few megabytes, so caches and memory are busy too.
            std::vector<std::uint64_t> memory(std::size_t{1} << 19, static_cast<std::uint64_t>(i));
            std::uint64_t x = 88172645463325252ull + static_cast<std::uint64_t>(i);
            std::size_t at = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                for (int k = 0; k < 4096; ++k) {
                    x ^= x << 13;
                    x ^= x >> 7;
                    x ^= x << 17;
                    // The size, 2^19, is a power of two, so the mask keeps at in range.
                    at = (at + (x & 0xfff)) & (memory.size() - 1);
                    memory[at] += x;
                }
            }
        });
    }
}

Load::~Load() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
}

double load_average() {
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    // Stays -1 when /proc/loadavg cannot be opened.
    return one;
}

}  // namespace quarvel::heard_offset
