// The speech hosts of sys.ini: what may stand there and what the server makes of it.
#include "server/core/speech_hosts.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarvel {
namespace {

TEST(SpeechHosts, ParsesOriginsAndRefusesAnythingMore) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "https://fallback.example"},
        {"  ", "https://fallback.example"},
        {"nls.example.com", "https://nls.example.com"},
        {"nls.example.com:8443", "https://nls.example.com:8443"},
        {"https://nls.example.com/", "https://nls.example.com"},
        {"HTTPS://nls.example.com", "https://nls.example.com"},
        {"http://127.0.0.1:5123", "http://127.0.0.1:5123"},
        {"http://[::1]:5123", "http://[::1]:5123"},
        {"https://[::1]", "https://[::1]"},
        {"ftp://nls.example.com", ""},
        {"https://nls.example.com/stream/v1/tts", ""},
        {"https://user@nls.example.com", ""},
        {"https://nls.example.com/?x=1", ""},
        {"https://nls.example.com:0", ""},
        {"https://nls.example.com:70000", ""},
        {"https://", ""},
        {"bad host", ""},
    };
    for (const auto& [text, base] : cases)
        EXPECT_EQ(parse_speech_host(text, "https://fallback.example"), base) << text;
}

TEST(SpeechHosts, UnsetOrUnusableSettingsKeepTheHttpsDefaults) {
    std::vector<std::string> log;
    const auto logger = [&](const std::string& line) { log.push_back(line); };
    SpeechHosts hosts = speech_hosts_from_settings("", "", logger);
    EXPECT_EQ(hosts.token_base, "https://nls-meta.cn-shanghai.aliyuncs.com");
    EXPECT_EQ(hosts.tts_base, "https://nls-gateway-cn-shanghai.aliyuncs.com");
    EXPECT_TRUE(log.empty());

    hosts = speech_hosts_from_settings("http://127.0.0.1:7001", "ftp://x", logger);
    EXPECT_EQ(hosts.token_base, "http://127.0.0.1:7001");
    EXPECT_EQ(hosts.tts_base, "https://nls-gateway-cn-shanghai.aliyuncs.com");
    EXPECT_EQ(log, std::vector<std::string>{"【系统】speech_tts_host 设置无效，使用 "
                                            "https://nls-gateway-cn-shanghai.aliyuncs.com"});
}

}  // namespace
}  // namespace quarvel
