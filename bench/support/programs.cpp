/*
 * Starts the programs a bench needs and drives an X display through other programs. Every start
 * builds its argument and environment arrays before fork, so the child only redirects descriptors
 * and execs. ChildProcess keeps the child's pid until a wait reaps it, and then keeps the wait
 * status. ProgramFolder builds the private folder whose environment such a child gets.
 * VirtualDisplay starts or names an X server, and each of its window calls runs xdotool through
 * run_program with DISPLAY set to that server.
 */
#include "bench/support/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/ini/ini_file.h"

extern char** environ;

namespace quarvel::bench {

namespace {

// Copies each entry of the bench's environment unless `extra` names it, then appends `extra`, so a
// given value replaces an inherited one and is never doubled: HOME=/root with extra HOME=f/home
// leaves only HOME=f/home. An entry without '=' is treated as a name in full.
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

// The pointers point into `texts`, so `texts` must outlive them and must not grow. The trailing
// null ends the array as execve requires.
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
    std::vector<std::string> argv_texts = arguments;
    std::vector<std::string> env_texts = environment_with(environment);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);
    // A failed fork leaves pid_ at -1, which running(), end() and kill_now() treat as nothing to
    // do.
    pid_ = fork();
    if (pid_ == 0) {
        // A group of its own, so a signal from a terminal to the bench stays with it.
        setpgid(0, 0);
        if (!log_path.empty()) {
            const int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (log >= 0) {
                dup2(log, STDOUT_FILENO);
                dup2(log, STDERR_FILENO);
                close(log);
            }
        }
        // Input from /dev/null, so the child never waits on the bench's terminal.
        const int null_input = open("/dev/null", O_RDONLY);
        if (null_input >= 0) dup2(null_input, STDIN_FILENO);
        // Exit codes 126 (no such folder) and 127 (exec failed) show up in wait_status().
        if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
        // execve does not search PATH, so argv[0] must be a path.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    end();
}

// Clearing pid_ makes later end(), kill_now() and running() no-ops, so a reaped pid is never
// signalled again.
void ChildProcess::ended(int status) {
    pid_ = -1;
    exited_ = true;
    status_ = status;
}

bool ChildProcess::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // WNOHANG reaps the child only if it has already ended. A return of 0 or -1 still counts as
    // running.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended(status);
        return false;
    }
    return true;
}

void ChildProcess::end() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // 100 checks 50 ms apart: the five seconds of grace before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (!running()) return;
        sleep_ms(50);
    }
    kill_now();
}

void ChildProcess::kill_now() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    // A blocking wait after SIGKILL reaps the child, so no zombie is left.
    waitpid(pid_, &status, 0);
    ended(status);
}

bool ChildProcess::exited_normally() const {
    return exited_ && WIFEXITED(status_);
}

ProgramFolder::ProgramFolder(const std::string& program_file, const std::string& folder_path,
                             const std::string& name, bool fresh)
    : folder(folder_path), program(folder_path + "/" + name) {
    namespace fs = std::filesystem;
    // With `fresh`, the old home, settings and copy are removed first.
    if (fresh) fs::remove_all(folder);
    fs::create_directories(folder + "/home");
    fs::create_directories(folder + "/run");
    // Replace, not add, so the folder is exactly 0700 whatever the umask gave.
    fs::permissions(folder + "/run", fs::perms::owner_all, fs::perm_options::replace);
    fs::copy_file(program_file, program, fs::copy_options::overwrite_existing);
}

std::map<std::string, std::string> ProgramFolder::environment() const {
    return {
        {"HOME", folder + "/home"},
        {"XDG_RUNTIME_DIR", folder + "/run"},
        {"XDG_CONFIG_HOME", folder + "/home/.config"},
        {"QUARVEL_AUDIO_SINK", "null"},
    };
}

bool ProgramFolder::write_settings(
    const std::string& file_name,
    const std::vector<std::pair<std::string, std::string>>& keys) const {
    IniFile ini;
    for (const auto& [key, value] : keys) ini.set("Wind", key, value);
    // Every key goes under [Wind]. The result is whether the save succeeded.
    return ini.save(folder + "/" + file_name);
}

Finished run_program(const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment) {
    Finished finished;
    int pipe_ends[2];
    // On pipe failure the result keeps status -1 and empty output.
    if (pipe(pipe_ends) != 0) return finished;
    std::vector<std::string> argv_texts = arguments;
    std::vector<std::string> env_texts = environment_with(environment);
    std::vector<char*> argv = pointers(argv_texts);
    std::vector<char*> envp = pointers(env_texts);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the duplicated stdout keeps the pipe open in the child, and stderr is discarded.
        dup2(pipe_ends[1], STDOUT_FILENO);
        const int null_output = open("/dev/null", O_WRONLY);
        if (null_output >= 0) dup2(null_output, STDERR_FILENO);
        close(pipe_ends[0]);
        close(pipe_ends[1]);
        // Unlike ChildProcess, this searches PATH for argv[0].
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // Without closing the parent's write end, read would never see end of file and the loop would
    // block.
    close(pipe_ends[1]);
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        finished.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipe_ends[0]);
    int status = 0;
    // Status stays -1 when fork failed or a signal ended the program. A failed exec shows as 127.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        finished.status = WEXITSTATUS(status);
    }
    return finished;
}

// ---- The display ---------------------------------------------------------------------------

VirtualDisplay::VirtualDisplay(int number, const std::string& log_path) {
    const std::string xvfb = "/usr/bin/Xvfb";
    // For a fixed number, an existing socket means another server holds the display. Otherwise the
    // socket is awaited for up to five seconds. If it never appears, name_ stays empty and ok() is
    // false.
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
    const int fd = open(number_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{xvfb, "-displayfd", std::to_string(fd), "-screen", "0",
                                 "1800x1000x24", "-nolisten", "tcp"},
        std::map<std::string, std::string>{}, log_path);
    // Once the child holds its own copy, the bench closes its descriptor. The file is then read
    // every 50 ms for up to five seconds until a number appears.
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

// No server is started here, so destruction ends nothing.
VirtualDisplay::VirtualDisplay(std::string name) : name_(std::move(name)) {}

// Destroying server_ ends a started Xvfb with TERM, then KILL.
VirtualDisplay::~VirtualDisplay() = default;

// xdotool is found on PATH and gets the bench's environment with DISPLAY set to this display.
Finished VirtualDisplay::xdotool(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "xdotool");
    return run_program(arguments, {{"DISPLAY", name_}});
}

std::string VirtualDisplay::find_window(pid_t pid, const std::string& title,
                                        std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        const Finished found = xdotool(
            {"search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^" + title + "$"});
        const std::string first = found.output.substr(0, found.output.find('\n'));
        if (found.status == 0 && !first.empty()) return first;
        sleep_ms(200);
    }
    return {};
}

std::vector<std::string> VirtualDisplay::windows_of(pid_t pid) const {
    std::istringstream ids(
        xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}).output);
    std::vector<std::string> windows;
    for (std::string id; ids >> id;) windows.push_back(id);
    return windows;
}

std::string VirtualDisplay::geometry(const std::string& window) const {
    // "Window 123\n  Position: 10,10 (screen: 0)\n  Geometry: 708x490\n"
    const std::string text = xdotool({"getwindowgeometry", window}).output;
    const std::string key = "Geometry: ";
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const std::size_t from = at + key.size();
    // With no newline after the value, the length becomes huge and substr takes the rest of the
    // text.
    return text.substr(from, text.find('\n', from) - from);
}

bool VirtualDisplay::move_window(const std::string& window, int x, int y) const {
    // --sync makes xdotool wait until the window has moved.
    return xdotool({"windowmove", "--sync", window, std::to_string(x), std::to_string(y)}).status ==
           0;
}

bool VirtualDisplay::click(const std::string& window, int x, int y) const {
    // The coordinates are relative to the window. Button 1 is the left button.
    return xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click",
                    "1"})
               .status == 0;
}

bool VirtualDisplay::shows_title(const std::string& title) const {
    // The title is unanchored and any process's window counts.
    return !xdotool({"search", "--onlyvisible", "--name", title}).output.empty();
}

bool VirtualDisplay::screenshot(const std::string& png_path) const {
    return run_program({"import", "-window", "root", png_path}, {{"DISPLAY", name_}}).status == 0;
}

}  // namespace quarvel::bench
