// What the machine and the process say about themselves: the addresses a client reports and the
// server shows, and the folder the programs keep their settings in.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/local_address.h"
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

}  // namespace
}  // namespace quarvel
