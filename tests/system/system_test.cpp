// What the machine and the process say about themselves: the addresses a client reports and the
// server shows, and the folder the programs keep their settings in.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/local_address.h"
#include "platform/system/open_file_limit.h"
#include "platform/system/program_folder.h"
#include "platform/system/stderr_log.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

TEST(LocalAddress, EveryAddressIsDottedIpv4AndNoneIsALoopback) {
    std::vector<std::string> addresses{"left over"};
    EXPECT_TRUE(list_host_addresses(addresses));
    for (const std::string& address : addresses) {
        in_addr parsed{};
        ASSERT_EQ(::inet_pton(AF_INET, address.c_str(), &parsed), 1) << address;
        EXPECT_NE(address.rfind("127.", 0), 0u) << address;
    }
}

TEST(LocalAddress, TheLocalIpIsTheFirstAddressOrTheLoopbackWhenThereIsNone) {
    std::vector<std::string> addresses;
    list_host_addresses(addresses);
    EXPECT_EQ(get_local_ip(), addresses.empty() ? std::string("127.0.0.1") : addresses.front());
}

TEST(ProgramFolder, HoldsTheRunningProgramWhereverItWasStartedFrom) {
    const std::filesystem::path before = program_folder();
    EXPECT_TRUE(before.is_absolute());
    EXPECT_TRUE(std::filesystem::is_regular_file(before / program_invocation_short_name));
    const std::filesystem::path started_in = std::filesystem::current_path();
    testing::TempDir elsewhere;
    std::filesystem::current_path(elsewhere.path());
    EXPECT_EQ(program_folder(), before);
    std::filesystem::current_path(started_in);
}

TEST(StderrLog, WritesTheProgramTheLineAsItIsAndANewline) {
    ::testing::internal::CaptureStderr();
    log_line_to_stderr("QuarvelClient", "无法写入设置文件");
    log_line_to_stderr("QuarvelServer", "第一行\r\n第二行");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "QuarvelClient: 无法写入设置文件\nQuarvelServer: 第一行\r\n第二行\n");
}

// In a child process, so the test's own limit stays as it was: started with the soft limit
// below the hard one, the program ends up with the hard one.
TEST(OpenFileLimit, TheSoftLimitIsRaisedToTheHardOne) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 64)
        GTEST_SKIP() << "hard limit too low";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit lowered = before;
        lowered.rlim_cur = 32;
        if (setrlimit(RLIMIT_NOFILE, &lowered) != 0) _exit(2);
        const std::size_t now = raise_open_file_limit();
        rlimit after{};
        getrlimit(RLIMIT_NOFILE, &after);
        const bool raised = after.rlim_cur > 32 && after.rlim_cur == lowered.rlim_max &&
                            now == static_cast<std::size_t>(after.rlim_cur);
        const bool unlimited_hard = lowered.rlim_max == RLIM_INFINITY && after.rlim_cur > 32;
        _exit(raised || unlimited_hard ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace quarvel
