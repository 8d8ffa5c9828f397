// pz.ini: what a start reads from it and what a close writes back.
#include "client/core/client_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include "base/text/text_encoding.h"
#include "client/core/service_addresses.h"
#include "platform/ini/ini_file.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

// One row of the read table: a label that every failed expectation streams, the body to write (or
// none), the result read_client_settings must return, and the values expected in the target
// afterwards.
struct ReadCase {
    const char* what;
    const char* file;  // UTF-8 body written as GBK; nullptr: no file at all
    SettingsFileRead found;
    ClientSettings expected;
};

// Short alias so the rows whose file exists stay on one line.
constexpr SettingsFileRead kRead = SettingsFileRead::kRead;

// Fills the nine window values in the order the close writes them; any other member, such as
// music_host, keeps what a default-constructed ClientSettings holds.
ClientSettings with(std::string address, std::string port, std::string nickname, std::string avatar,
                    bool auto_connect, int preset, int font, int size, bool bold) {
    ClientSettings s;
    s.address = std::move(address);
    s.port = std::move(port);
    s.nickname = std::move(nickname);
    s.avatar_url = std::move(avatar);
    s.auto_connect = auto_connect;
    // C++ designated initializers must name members in their declaration order, so this list
    // follows the lyrics struct's layout.
    s.lyrics = {.lyrics_preset_index = preset,
                .lyrics_font_index = font,
                .lyrics_size_index = size,
                .lyrics_bold = bold};
    return s;
}

TEST(ClientSettings, ReadAsOneTable) {
    // Sentinel values no row's file produces: the "no file" row expects them back unchanged, and
    // every row that does read a file expects all nine replaced, even by empty, 0 or false.
    const ClientSettings untouched = with("keep", "keep", "keep", "keep", true, 7, 7, 7, false);
    // Worked values from the odd row: 开机启动=1 gives false because only 真 is true, 12abc gives 12,
    // abc gives 0, -3 stays -3, and TRUE for 字体字形 gives false.
    const ReadCase cases[] = {
        {"no file", nullptr, SettingsFileRead::kMissing, untouched},
        {"complete",
         "[Wind]\r\nIP=192.168.1.5\r\n端口=8800\r\n用户名=小明\r\n头像=https://a.example/1.jpg\r\n"
         "开机启动=真\r\n预设方案=4\r\n字体选择索引=2\r\n字体大小索引=30\r\n字体字形=假\r\n",
         kRead,
         with("192.168.1.5", "8800", "小明", "https://a.example/1.jpg", true, 4, 2, 30, false)},
        {"missing keys read as empty, 0 and false", "[Wind]\r\nIP=10.0.0.2\r\n", kRead,
         with("10.0.0.2", "", "", "", false, 0, 0, 0, false)},
        {"blanks around keys and values", "[Wind]\r\n  用户名  =  小红  \r\n字体字形 = 真\r\n",
         kRead, with("", "", "小红", "", false, 0, 0, 0, true)},
        {"odd values: a digit is not true, numbers take their leading digits",
         "[Wind]\r\n开机启动=1\r\n预设方案=12abc\r\n字体选择索引=abc\r\n字体大小索引=-3\r\n"
         "字体字形=TRUE\r\n",
         kRead, with("", "", "", "", false, 12, 0, -3, false)},
        {"another section only", "[Other]\r\nIP=1.2.3.4\r\n", kRead,
         with("", "", "", "", false, 0, 0, 0, false)},
    };
    // Each row gets its own temporary folder, so no file from an earlier row is seen by the next.
    for (const ReadCase& c : cases) {
        testing::TempDir dir;
        auto file = dir.path() / "pz.ini";
        // Parsing the UTF-8 text and serializing it writes the GBK bytes a real pz.ini holds, so
        // the reader is exercised on its real encoding.
        if (c.file) testing::write_bytes(file, IniFile::parse(c.file).serialize());
        // Starting from the sentinels rather than a fresh struct is what lets the missing-file row
        // detect any change.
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
    // music_host is a key the window does not write, and 端口=1 is a value the write must replace.
    testing::write_bytes(file,
                         IniFile::parse("[Wind]\r\nmusic_host=10.0.0.9\r\n端口=1\r\n").serialize());
    ClientSettings s =
        with("192.168.0.8", "900", "小明", "https://a.example/x.jpg", true, 3, 1, 12, false);
    std::vector<std::string> lines;
    // A successful write logs nothing, so the collected lines must stay empty.
    ASSERT_TRUE(write_client_settings(file, s, [&](const std::string& l) { lines.push_back(l); }));
    EXPECT_TRUE(lines.empty());
    std::string bytes = testing::read_bytes(file);
    // Searched in the raw bytes rather than a parsed view, so a file stored as UTF-8 would not
    // match.
    EXPECT_NE(bytes.find("\xd3\xc3\xbb\xa7\xc3\xfb=\xd0\xa1\xc3\xf7"),
              std::string::npos)  // 用户名=小明
        << "GBK on disk";
    // Parsing decodes the GBK back, so the checks below compare UTF-8 text.
    IniFile ini = IniFile::parse(bytes);
    EXPECT_EQ(ini.value("Wind", "music_host"), "10.0.0.9");
    EXPECT_EQ(ini.value("Wind", "端口"), "900");
    // Booleans go to disk as 真 and 假, the words the reader maps to true and false.
    EXPECT_EQ(ini.value("Wind", "开机启动"), "真");
    EXPECT_EQ(ini.value("Wind", "字体字形"), "假");
    EXPECT_EQ(ini.value("Wind", "字体大小索引"), "12");
    // Reading the written file back also yields music_host, a value only the file held.
    ClientSettings back;
    ASSERT_EQ(read_client_settings(file, back), kRead);
    EXPECT_EQ(back.nickname, "小明");
    EXPECT_EQ(back.avatar_url, "https://a.example/x.jpg");
    EXPECT_EQ(back.music_host, "10.0.0.9");
    // In a new file the window's keys come in their order (a key already there keeps its line).
    auto fresh = dir.path() / "new.ini";
    // An empty ClientLog is passed; the write must still succeed without a logger.
    ASSERT_TRUE(write_client_settings(fresh, s, {}));
    bytes = testing::read_bytes(fresh);
    // Each key must be found at or after the previous one's position, so the nine keys appear in
    // exactly this order.
    std::size_t at = 0;
    for (const char* key : {"IP=", "端口=", "用户名=", "头像=", "开机启动=", "预设方案=",
                            "字体选择索引=", "字体大小索引=", "字体字形="}) {
        // Keys are converted to GBK first because the file holds GBK bytes.
        std::size_t found = bytes.find(utf8_to_gbk(key));
        ASSERT_NE(found, std::string::npos) << key;
        EXPECT_GE(found, at) << key;
        at = found;
    }
}

// A file the client cannot read whole is said, with its path and why, and never written over:
// the window holds the defaults then, not what the file says.
TEST(ClientSettings, AFileThatCannotBeReadWholeIsSaidAndNeverWrittenOver) {
    testing::TempDir dir;
    // The valid head every oversized file starts with; compared later with the file's first bytes.
    const std::string valid =
        IniFile::parse("[Wind]\r\nIP=192.168.0.8\r\nmusic_host=m.lan\r\n").serialize();
    const auto oversized = [&](const std::filesystem::path& file) {
        // A valid [Wind] and then junk, 50 MB in all (sparse: no disk is spent).
        testing::write_bytes(file, valid);
        // 50 << 20 is 52,428,800 bytes; everything past the valid head reads as zero bytes.
        std::filesystem::resize_file(file, std::size_t{50} << 20);
    };
    const auto folder = [](const std::filesystem::path& file) {
        std::filesystem::create_directory(file);
    };
    const auto pipe = [](const std::filesystem::path& file) {
        // ASSERT_EQ inside this lambda returns from the lambda only, not from the test, so a
        // failed mkfifo reports but the loop still runs.
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    };
    // Each case: its label, a maker that puts something other than a readable settings file at the
    // path, and the reason text the log line must contain.
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* reason;
    } cases[] = {
        {"oversized", oversized, "超过上限"},
        {"a folder", folder, "不是普通文件"},
        {"a pipe", pipe, "不是普通文件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = dir.path() / (std::string(c.what) + ".ini");
        c.make(file);
        // Type and size are taken before the read so the refused write can be shown to change
        // neither.
        const auto before = std::filesystem::status(file).type();
        const auto size =
            std::filesystem::is_regular_file(file) ? std::filesystem::file_size(file) : 0;
        std::vector<std::string> lines;
        const ClientLog log = [&](const std::string& l) { lines.push_back(l); };
        ClientSettings got = ClientSettings::defaults();
        EXPECT_EQ(read_client_settings(file, got, log), SettingsFileRead::kUnreadable);
        EXPECT_EQ(got.address, "127.0.0.1");
        // The read logs exactly one line, holding both the path and the reason.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];

        // After an unreadable read the write is refused and logs a second line naming the path.
        EXPECT_FALSE(write_client_settings(file, ClientSettings::defaults(), log));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[1].find(file.string()), std::string::npos) << lines[1];
        EXPECT_EQ(std::filesystem::status(file).type(), before);
        // Only the oversized case has content to check: its size and its valid head must be as
        // they were.
        if (size > 0) {
            EXPECT_EQ(std::filesystem::file_size(file), size);
            EXPECT_EQ(testing::file_head(file, valid.size()), valid);
        }
    }
}

// What a close writes over a file that was read: the window's nine keys, never an empty value
// over one the file holds, and every other line as it was.
TEST(ClientSettings, AWriteKeepsEveryKeyItDoesNotWriteAndEmptiesNone) {
    testing::TempDir dir;
    const auto file = dir.path() / "pz.ini";
    testing::write_bytes(
        file, IniFile::parse("[Wind]\r\nIP=192.168.0.8\r\n端口=8800\r\n用户名=小明\r\n"
                             "头像=https://a.example/x.jpg\r\nmusic_host=m.lan:3001\r\n"
                             "update_url=http://u.lan/k.txt\r\navatar_service=http://a.lan\r\n"
                             "someone_elses=42\r\n; a comment\r\n[Other]\r\nIP=9.9.9.9\r\n")
                  .serialize());
    // Every text value starts empty, so the strings test the rule that an empty value never
    // replaces one the file holds.
    ClientSettings s = with("", "", "", "", false, 2, 1, 12, true);
    s.address = "";  // an edit left empty
    // A non-empty change does replace the file's 8800.
    s.port = "900";  // a value the listener changed
    ASSERT_TRUE(write_client_settings(file, s, {}));
    // 用户名, 头像 and IP were given empty yet keep the file's values, while 开机启动 becomes 假 and the
    // numbers are written as given.
    const IniFile ini = IniFile::load(file);
    const struct {
        const char* key;
        const char* value;
    } expected[] = {
        {"IP", "192.168.0.8"},
        {"端口", "900"},
        {"用户名", "小明"},
        {"头像", "https://a.example/x.jpg"},
        {"开机启动", "假"},
        {"预设方案", "2"},
        {"字体大小索引", "12"},
        {"music_host", "m.lan:3001"},
        {"update_url", "http://u.lan/k.txt"},
        {"avatar_service", "http://a.lan"},
        {"someone_elses", "42"},
    };
    // The last four keys are never written by the window and must survive as they were.
    for (const auto& e : expected) EXPECT_EQ(ini.value("Wind", e.key), e.value) << e.key;
    // A key of the same name in another section is left alone.
    EXPECT_EQ(ini.value("Other", "IP"), "9.9.9.9");
    // Checked on raw bytes because a parsed view drops comments.
    EXPECT_NE(testing::read_bytes(file).find("; a comment\r\n"), std::string::npos);
}

TEST(ClientSettings, TheTemporariesOfAStoppedWriteGoAndAreSaid) {
    testing::TempDir dir;
    const auto file = dir.path() / "pz.ini";
    // A temporary named after pz.ini, dot-prefixed, with a six-character suffix: the only one of
    // the three that must go.
    testing::write_bytes(dir.path() / ".pz.ini.Xy12Z9", "half");
    // Same prefix, different suffix: must survive.
    testing::write_bytes(dir.path() / ".pz.ini.notes", "mine");
    // Same suffix but named after another file: must survive.
    testing::write_bytes(dir.path() / ".sys.ini.Xy12Z9", "the server's");
    std::vector<std::string> lines;
    remove_stale_settings_temporaries(file, [&](const std::string& l) { lines.push_back(l); });
    EXPECT_FALSE(std::filesystem::exists(dir.path() / ".pz.ini.Xy12Z9"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ".pz.ini.notes"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ".sys.ini.Xy12Z9"));
    // Only the removal is logged, one line naming the removed file.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(".pz.ini.Xy12Z9"), std::string::npos);
}

TEST(ClientSettings, AWriteThatFailsIsLogged) {
    testing::TempDir dir;
    // A file where the folder should be: no one can write beneath it, not even root.
    testing::write_bytes(dir.path() / "not-a-folder", "x");
    std::vector<std::string> lines;
    // Resolving a path beneath a regular file fails with ENOTDIR for any user; the log line must
    // carry the path and strerror(ENOTDIR).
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
    // With the service values a default-constructed ClientSettings holds, all three addresses fall
    // back to their defaults and nothing is logged.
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

    // Unusable values: a blank inside a host and a non-http scheme; each falls back to its default
    // and logs one line, three in all.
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
