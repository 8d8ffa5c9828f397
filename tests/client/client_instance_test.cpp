// One client per user, with real processes: a second QuarvelClient started while the lock is
// held shows its box and ends without touching pz.ini; a client that holds the lock keeps it
// until it ends, and closes the normal way on a TERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/core/instance_lock.h"
#include "platform/ini/ini_file.h"
#include "tests/fakes/temp_dir.h"

extern char** environ;

namespace quarvel {
namespace {

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
    int err = -1;  // its standard error
};

Child start_probe(const std::filesystem::path& folder, const std::filesystem::path& lock) {
    int pipe_fds[2];
    int err_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    if (::pipe(err_fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_adddup2(&actions, err_fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err_fds[0]);
    std::vector<std::string> env_strings = {"QT_QPA_PLATFORM=offscreen", "QUARVEL_AUDIO_SINK=null"};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0) env_strings.push_back(entry);
    }
    std::vector<char*> env;
    for (auto& s : env_strings) env.push_back(s.data());
    env.push_back(nullptr);
    std::string program = QUARVEL_CLIENT_PROBE;
    std::string folder_arg = folder.string(), lock_arg = lock.string();
    char* argv[] = {program.data(), folder_arg.data(), lock_arg.data(), nullptr};
    Child child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0)
        child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    ::close(err_fds[1]);
    child.out = pipe_fds[0];
    child.err = err_fds[0];
    return child;
}

// Waits for the child to end (at most the limit) and returns its exit code; -1 on a hang.
int wait_for(Child& child, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(child.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the process holds a whole-file lock on the file, as /proc/locks tells.
bool locked_by(const std::filesystem::path& file, pid_t pid) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    std::string line;
    // Appended, not summed: GCC's -Wrestrict misreads ":" + std::string in Release builds.
    const auto padded = [](char before, const std::string& number) {
        std::string text(1, before);
        text += number;
        text += ' ';
        return text;
    };
    const std::string inode = padded(':', std::to_string(st.st_ino));
    const std::string owner = padded(' ', std::to_string(pid));
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos &&
            line.find(owner) != std::string::npos)
            return true;
    }
    return false;
}

std::string read_all(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

TEST(SecondClient, ShowsTheBoxAndEndsWithoutTouchingTheSettings) {
    testing::TempDir dir;
    auto settings = dir.path() / "pz.ini";
    testing::write_bytes(settings, IniFile::parse("[Wind]\r\n用户名=先来的\r\n").serialize());
    std::string before = testing::read_bytes(settings);
    auto lock = dir.path() / "Uzjhxks.lock";
    InstanceLock first;
    ASSERT_EQ(first.acquire(lock), InstanceLock::Result::kAcquired);

    Child second = start_probe(dir.path(), lock);
    ASSERT_GT(second.pid, 0);
    EXPECT_EQ(wait_for(second), 0);
    EXPECT_EQ(read_all(second.out), "box:客户端已打开！请勿重复打开！|信息：\n");
    // The terminal it was started from hears of it too, and of the lock that turned it away.
    const std::string said = read_all(second.err);
    EXPECT_NE(said.find("QuarvelClient: 客户端已打开！请勿重复打开！（"), std::string::npos)
        << said;
    EXPECT_NE(said.find(lock.string()), std::string::npos) << said;
    EXPECT_EQ(testing::read_bytes(settings), before);
    EXPECT_TRUE(first.held());
}

TEST(SecondClient, AClientHoldsTheLockForItsLifeAndWritesItsSettingsWhenTold) {
    testing::TempDir dir;
    auto lock = dir.path() / "Uzjhxks.lock";
    Child client = start_probe(dir.path(), lock);
    ASSERT_GT(client.pid, 0);
    // It holds the lock once it runs (read from the kernel's lock table, without taking the
    // lock ourselves and so without turning the client away).
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!locked_by(lock, client.pid)) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "pz.ini"));
    ::kill(client.pid, SIGTERM);
    EXPECT_EQ(wait_for(client), 0);
    read_all(client.out);
    read_all(client.err);
    IniFile ini = IniFile::load(dir.path() / "pz.ini");
    EXPECT_EQ(ini.value("Wind", "用户名"), "你的名字");
    EXPECT_EQ(ini.value("Wind", "字体大小索引"), "10");
    // Its lock went with it.
    InstanceLock after;
    EXPECT_EQ(after.acquire(lock), InstanceLock::Result::kAcquired);
}

}  // namespace
}  // namespace quarvel
