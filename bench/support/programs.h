#pragma once
// The programs a bench or drive starts and ends, and the X display it clicks on. Each program
// gets the environment the bench gives it (a private HOME and XDG_RUNTIME_DIR, so neither the
// user's own running programs nor their settings meet it); the display is one of the bench's
// own (Xvfb) or one it is given.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarvel::bench {

// A program started with extra environment; ended (TERM, then KILL) by its destructor.
class ChildProcess {
  public:
    // `log_path` takes its output (empty: the bench's own); `folder` is its working folder.
    ChildProcess(const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment,
                 const std::string& log_path = {}, const std::string& folder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running();
    pid_t pid() const { return pid_; }
    // TERM, then KILL when it has not ended within five seconds.
    void end();
    void kill_now();
    // Once it has ended: whether it ended through exit() rather than a signal.
    bool exited_normally() const;
    // Once it has ended: its status as waitpid() gave it.
    int wait_status() const { return status_; }

  private:
    void ended(int status);

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
};

// A program copied into a folder of its own under a fixed name (so a bench given another build,
// such as QuarvelServer-old, still starts it by the name it expects), beside a HOME and a 0700
// XDG_RUNTIME_DIR of its own inside that folder. Its settings file goes into `folder` too.
struct ProgramFolder {
    // Makes the folder (emptied first when `fresh`) and copies `program` in as `name`.
    ProgramFolder(const std::string& program, const std::string& folder, const std::string& name,
                  bool fresh = false);
    std::string folder;
    std::string program;  // the copy: folder/name

    // The private HOME, XDG_RUNTIME_DIR and XDG_CONFIG_HOME, and the sound to the null sink;
    // callers add DISPLAY, PULSE_* and their own sink to it.
    std::map<std::string, std::string> environment() const;
    // Writes a settings file of the programs into the folder (its [Wind] keys, UTF-8 here),
    // GBK and CR LF as the programs write it.
    bool write_settings(const std::string& file_name,
                        const std::vector<std::pair<std::string, std::string>>& keys) const;
};

// Runs a program found on PATH to its end; its exit status (-1 when it could not run) and what
// it wrote to its output.
struct Finished {
    int status = -1;
    std::string output;
};
Finished run_program(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment = {});

// An X display: Xvfb on a display of its own, or one that is already there.
class VirtualDisplay {
  public:
    // Starts Xvfb; `number` < 0: the X server picks a free one.
    VirtualDisplay(int number, const std::string& log_path);
    // A display that is already there, such as the bench's own DISPLAY.
    explicit VirtualDisplay(std::string name);
    ~VirtualDisplay();
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":22"

    // The visible top-level window of that program with that title; empty when none comes in
    // time.
    std::string find_window(pid_t pid, const std::string& title,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The visible windows of that program.
    std::vector<std::string> windows_of(pid_t pid) const;
    // "708x490" for a window, as xdotool tells it; empty when it cannot.
    std::string geometry(const std::string& window) const;
    bool move_window(const std::string& window, int x, int y) const;
    // A left click at a point of the window (its own coordinates).
    bool click(const std::string& window, int x, int y) const;
    // Whether a visible window's title holds `title` (a regular expression).
    bool shows_title(const std::string& title) const;
    // A picture of the whole screen into a PNG file (ImageMagick's import).
    bool screenshot(const std::string& png_path) const;

  private:
    Finished xdotool(std::vector<std::string> arguments) const;

    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

}  // namespace quarvel::bench
