// The music_host setting: host or host:port, and what a bad value falls back to.
#include "toolkit/music/music_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace quarvel {
namespace {

TEST(MusicHost, ParsesHostAndOptionalPort) {
    struct Case {
        const char* text;
        const char* host;
        int port;
        const char* url;
    };
    const Case cases[] = {
        {"", "127.0.0.1", 3000, "http://127.0.0.1:3000"},
        {"127.0.0.1:8123", "127.0.0.1", 8123, "http://127.0.0.1:8123"},
        {" music.lan ", "music.lan", 3000, "http://music.lan:3000"},
        {"localhost:1", "localhost", 1, "http://localhost:1"},
        {"[::1]:3001", "::1", 3001, "http://[::1]:3001"},
        {"[::1]", "::1", 3000, "http://[::1]:3000"},
    };
    for (const Case& c : cases) {
        MusicHost host;
        ASSERT_TRUE(parse_music_host(c.text, host)) << c.text;
        EXPECT_EQ(host.host, c.host) << c.text;
        EXPECT_EQ(host.port, c.port) << c.text;
        EXPECT_EQ(host.base_url(), c.url) << c.text;
    }
}

TEST(MusicHost, RejectsWhatIsNotAHostAndKeepsTheDefault) {
    // These are rejected: port 0 or above 65535, an empty or non-digit port, blanks or slashes,
    // query text, an unclosed or non-address bracket, an empty host, a leading hyphen, an empty
    // label, and a scheme.
    const char* bad[] = {"host:0",           "host:65536", "host:",  "host:80x", "ho st", "a/b",
                         "evil.com/path?x=", "[::1",       "[zz]:1", ":3000",    "-a.b",  "a..b",
                         "http://x"};
    for (const char* text : bad) {
        MusicHost host;
        host.host = "unchanged";
        // On failure parse_music_host leaves the record untouched.
        EXPECT_FALSE(parse_music_host(text, host)) << text;
        EXPECT_EQ(host.host, "unchanged") << text;

        std::vector<std::string> log;
        // music_host_from_setting logs exactly one message through the callback and falls back to
        // the default address.
        MusicHost used =
            music_host_from_setting(text, [&](const std::string& l) { log.push_back(l); });
        EXPECT_EQ(used.base_url(), "http://127.0.0.1:3000") << text;
        EXPECT_EQ(log, std::vector<std::string>{"music_host 设置无效，使用 127.0.0.1:3000"})
            << text;
    }
}

}  // namespace
}  // namespace quarvel
