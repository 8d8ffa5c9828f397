#pragma once
// The benchmark's bench: programs it starts and ends, a virtual display it clicks on, and a
// sound server of its own whose output it records. Nothing here touches the machine's own
// sound server or display: the sound server listens on a socket in the benchmark's folder and
// its sinks swallow the sound.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarvel::heard_offset {

using SteadyTime = std::chrono::steady_clock::time_point;

// A program started with extra environment; ended (TERM, then KILL) by its destructor.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment, const std::string& log_path,
                 const std::string& folder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running();
    pid_t pid() const { return pid_; }
    void end();

  private:
    pid_t pid_ = -1;
};

// Runs a program to its end; its exit status (-1 when it could not run) and what it wrote.
struct Finished {
    int status = -1;
    std::string output;
};
Finished run_program(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment = {});

// Xvfb on a display of its own.
class VirtualDisplay {
  public:
    // `number` < 0: the X server picks a free one.
    explicit VirtualDisplay(int number, const std::string& log_path);
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":22"

    // The visible top-level window of that program with that title; 0 when none comes in time.
    std::string find_window(pid_t pid, const std::string& title,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    bool move_window(const std::string& window, int x, int y) const;
    // A left click at a point of the window (its own coordinates).
    bool click(const std::string& window, int x, int y) const;

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

// A PulseAudio server of the benchmark's own with one null sink "rec" (stereo) and two mono
// sinks on its left and right channels, "left" and "right": what a program plays into one of
// them is recorded on that channel of "rec", so both share one time base.
class PrivateSoundServer {
  public:
    explicit PrivateSoundServer(const std::string& folder);
    bool ok() const { return ok_; }
    // PULSE_SERVER for the programs.
    const std::string& address() const { return address_; }

  private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
    bool ok_ = false;
};

// Records "rec" (both channels) from the moment it is made until stop().
class Recorder {
  public:
    explicit Recorder(const std::string& server_address);
    ~Recorder();
    bool ok() const { return ok_; }
    void stop();

    // The samples of one channel (0 left, 1 right), -1..1.
    std::vector<float> channel(int which) const;
    // When the first recorded sample was played.
    SteadyTime start() const { return start_; }
    double seconds_at(SteadyTime time) const {
        return std::chrono::duration<double>(time - start_).count();
    }

  private:
    void run(void* connection);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;  // interleaved left, right
    SteadyTime start_{};
    bool ok_ = false;
};

// Busy threads that keep the processors loaded while they live.
class Load {
  public:
    explicit Load(int threads);
    ~Load();

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The machine's load average over the last minute.
double load_average();

}  // namespace quarvel::heard_offset
