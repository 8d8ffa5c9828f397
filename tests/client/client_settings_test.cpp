// pz.ini: what a start reads from it and what a close writes back.
#include "client/core/client_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/text/text_encoding.h"
#include "client/core/service_addresses.h"
#include "platform/ini/ini_file.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

struct ReadCase {
    const char* what;
    const char* file;  // UTF-8 body written as GBK; nullptr: no file at all
    bool found;
    ClientSettings expected;
};

ClientSettings with(std::string address, std::string port, std::string nickname, std::string avatar,
                    bool auto_connect, int preset, int font, int size, bool bold) {
    ClientSettings s;
    s.address = std::move(address);
    s.port = std::move(port);
    s.nickname = std::move(nickname);
    s.avatar_url = std::move(avatar);
    s.auto_connect = auto_connect;
    s.lyrics = {.lyrics_preset_index = preset,
                .lyrics_font_index = font,
                .lyrics_size_index = size,
                .lyrics_bold = bold};
    return s;
}

TEST(ClientSettings, ReadAsOneTable) {
    const ClientSettings untouched = with("keep", "keep", "keep", "keep", true, 7, 7, 7, false);
    const ReadCase cases[] = {
        {"no file", nullptr, false, untouched},
        {"complete",
         "[Wind]\r\nIP=192.168.1.5\r\n端口=8800\r\n用户名=小明\r\n头像=https://a.example/1.jpg\r\n"
         "开机启动=真\r\n预设方案=4\r\n字体选择索引=2\r\n字体大小索引=30\r\n字体字形=假\r\n",
         true,
         with("192.168.1.5", "8800", "小明", "https://a.example/1.jpg", true, 4, 2, 30, false)},
        {"missing keys read as empty, 0 and false", "[Wind]\r\nIP=10.0.0.2\r\n", true,
         with("10.0.0.2", "", "", "", false, 0, 0, 0, false)},
        {"blanks around keys and values", "[Wind]\r\n  用户名  =  小红  \r\n字体字形 = 真\r\n",
         true, with("", "", "小红", "", false, 0, 0, 0, true)},
        {"odd values: a digit is not true, numbers take their leading digits",
         "[Wind]\r\n开机启动=1\r\n预设方案=12abc\r\n字体选择索引=abc\r\n字体大小索引=-3\r\n"
         "字体字形=TRUE\r\n",
         true, with("", "", "", "", false, 12, 0, -3, false)},
        {"another section only", "[Other]\r\nIP=1.2.3.4\r\n", true,
         with("", "", "", "", false, 0, 0, 0, false)},
    };
    for (const ReadCase& c : cases) {
        testing::TempDir dir;
        auto file = dir.path() / "pz.ini";
        if (c.file) testing::write_bytes(file, IniFile::parse(c.file).serialize());
        ClientSettings got = untouched;
        EXPECT_EQ(read_client_settings(file, got), c.found) << c.what;
        EXPECT_EQ(got.address, c.expected.address) << c.what;
        EXPECT_EQ(got.port, c.expected.port) << c.what;
        EXPECT_EQ(got.nickname, c.expected.nickname) << c.what;
        EXPECT_EQ(got.avatar_url, c.expected.avatar_url) << c.what;
        EXPECT_EQ(got.auto_connect, c.expected.auto_connect) << c.what;
        EXPECT_EQ(got.lyrics.lyrics_preset_index, c.expected.lyrics.lyrics_preset_index) << c.what;
        EXPECT_EQ(got.lyrics.lyrics_font_index, c.expected.lyrics.lyrics_font_index) << c.what;
        EXPECT_EQ(got.lyrics.lyrics_size_index, c.expected.lyrics.lyrics_size_index) << c.what;
        EXPECT_EQ(got.lyrics.lyrics_bold, c.expected.lyrics.lyrics_bold) << c.what;
    }
}

TEST(ClientSettings, AFirstStartUsesTheDefaults) {
    ClientSettings d = ClientSettings::defaults();
    EXPECT_EQ(d.address, "127.0.0.1");
    EXPECT_EQ(d.port, "800");
    EXPECT_EQ(d.nickname, "你的名字");
    EXPECT_EQ(d.avatar_url.rfind("https://", 0), 0u);
    EXPECT_FALSE(d.auto_connect);
    EXPECT_EQ(d.lyrics.lyrics_preset_index, 0);
    EXPECT_EQ(d.lyrics.lyrics_font_index, 0);
    EXPECT_EQ(d.lyrics.lyrics_size_index, 10);
    EXPECT_TRUE(d.lyrics.lyrics_bold);
}

TEST(ClientSettings, AWriteHoldsTheNineKeysInOrderAsGbkAndKeepsOtherLines) {
    testing::TempDir dir;
    auto file = dir.path() / "pz.ini";
    testing::write_bytes(file,
                         IniFile::parse("[Wind]\r\nmusic_host=10.0.0.9\r\n端口=1\r\n").serialize());
    ClientSettings s =
        with("192.168.0.8", "900", "小明", "https://a.example/x.jpg", true, 3, 1, 12, false);
    std::vector<std::string> lines;
    ASSERT_TRUE(write_client_settings(file, s, [&](const std::string& l) { lines.push_back(l); }));
    EXPECT_TRUE(lines.empty());
    std::string bytes = testing::read_bytes(file);
    EXPECT_NE(bytes.find("\xd3\xc3\xbb\xa7\xc3\xfb=\xd0\xa1\xc3\xf7"),
              std::string::npos)  // 用户名=小明
        << "GBK on disk";
    IniFile ini = IniFile::parse(bytes);
    EXPECT_EQ(ini.value("Wind", "music_host"), "10.0.0.9");
    EXPECT_EQ(ini.value("Wind", "端口"), "900");
    EXPECT_EQ(ini.value("Wind", "开机启动"), "真");
    EXPECT_EQ(ini.value("Wind", "字体字形"), "假");
    EXPECT_EQ(ini.value("Wind", "字体大小索引"), "12");
    ClientSettings back;
    ASSERT_TRUE(read_client_settings(file, back));
    EXPECT_EQ(back.nickname, "小明");
    EXPECT_EQ(back.avatar_url, "https://a.example/x.jpg");
    EXPECT_EQ(back.music_host, "10.0.0.9");
    // In a new file the window's keys come in their order (a key already there keeps its line).
    auto fresh = dir.path() / "new.ini";
    ASSERT_TRUE(write_client_settings(fresh, s, {}));
    bytes = testing::read_bytes(fresh);
    std::size_t at = 0;
    for (const char* key : {"IP=", "端口=", "用户名=", "头像=", "开机启动=", "预设方案=",
                            "字体选择索引=", "字体大小索引=", "字体字形="}) {
        std::size_t found = bytes.find(utf8_to_gbk(key));
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GE(found, at) << key;
        at = found;
    }
}

TEST(ClientSettings, AWriteThatFailsIsLogged) {
    testing::TempDir dir;
    // A file where the folder should be: no one can write beneath it, not even root.
    testing::write_bytes(dir.path() / "not-a-folder", "x");
    std::vector<std::string> lines;
    EXPECT_FALSE(write_client_settings(dir.path() / "not-a-folder" / "pz.ini",
                                       ClientSettings::defaults(),
                                       [&](const std::string& l) { lines.push_back(l); }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find((dir.path() / "not-a-folder" / "pz.ini").string()), std::string::npos);
    EXPECT_NE(lines[0].find(std::strerror(ENOTDIR)), std::string::npos) << "and why: " << lines[0];
}

TEST(ServiceAddresses, EmptyOrUnusableValuesGiveTheDefaultsAndUnusableOnesAreLogged) {
    std::vector<std::string> lines;
    const ClientLog log = [&](const std::string& l) { lines.push_back(l); };
    ClientSettings s;
    ServiceAddresses d = service_addresses_from(s, log);
    EXPECT_EQ(d.music.base_url(), "http://127.0.0.1:3000");
    EXPECT_EQ(d.update_url, kDefaultClientUpdateUrl);
    EXPECT_EQ(d.avatar_service, kDefaultAvatarService);
    EXPECT_TRUE(lines.empty());

    s.music_host = "music.lan:3001";
    s.update_url = " http://updates.lan/gengxin/khdgx.txt ";
    s.avatar_service = "http://127.0.0.1:8123/";
    ServiceAddresses set = service_addresses_from(s, log);
    EXPECT_EQ(set.music.base_url(), "http://music.lan:3001");
    EXPECT_EQ(set.update_url, "http://updates.lan/gengxin/khdgx.txt");
    EXPECT_EQ(set.avatar_service, "http://127.0.0.1:8123");
    EXPECT_TRUE(lines.empty());

    s.music_host = "bad host";
    s.update_url = "ftp://updates.lan/x.txt";
    s.avatar_service = "https://avatars .lan";
    ServiceAddresses bad = service_addresses_from(s, log);
    EXPECT_EQ(bad.music.base_url(), "http://127.0.0.1:3000");
    EXPECT_EQ(bad.update_url, kDefaultClientUpdateUrl);
    EXPECT_EQ(bad.avatar_service, kDefaultAvatarService);
    EXPECT_EQ(lines.size(), 3u);
}

}  // namespace
}  // namespace quarvel
