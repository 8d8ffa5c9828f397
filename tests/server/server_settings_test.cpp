// sys.ini as the server reads and writes it: every key, files from older copies of the
// program, a damaged secret, and the port rule.
#include "server/core/server_settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/ini/ini_file.h"
#include "server/core/secret_box.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

using testing::file_head;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Each test gets its own settings folder and key folder, and every log line the code under test
// emits is collected in log_ so a test can check exactly which lines were written and how many.
class ServerSettingsFile : public ::testing::Test {
  protected:
    std::filesystem::path file() const { return dir_.path() / "sys.ini"; }
    // The lambda captures this, so a logger must not be kept past the fixture that made it.
    SettingsLog logger() {
        return [this](const std::string& line) { log_.push_back(line); };
    }
    // The body is parsed and serialized by IniFile rather than written as is, so the file on disk
    // holds the bytes the program itself would write, not the UTF-8 of the literal.
    void write_ini(const std::string& utf8_body) {
        IniFile ini = IniFile::parse(utf8_body);
        write_bytes(file(), ini.serialize());
    }

    TempDir dir_;
    TempDir key_dir_;
    // key_dir_ is declared before box_, so it is built first; box_ needs its path during
    // construction. The key folder is kept apart from the folder that holds sys.ini.
    SecretBox box_{key_dir_.path() / "quarvel"};
    std::vector<std::string> log_;
};

// With no file at all, reading returns false, leaves the passed settings untouched and logs
// nothing.
TEST_F(ServerSettingsFile, NoFileReadsNothing) {
    ServerSettings s;
    s.voice = "kept";
    EXPECT_FALSE(read_server_settings(file(), box_, s, logger()));
    EXPECT_EQ(s.voice, "kept");
    EXPECT_TRUE(log_.empty());
}

// The secret is checked three ways: absent from the raw bytes, stored in the protected form, and
// restored exactly on read.
TEST_F(ServerSettingsFile, RoundTripsEveryKeyAndStoresTheSecretProtected) {
    ServerSettings s;
    s.request_interval = "30";
    s.group_name = "三楼音乐群";
    s.port = "9000";
    s.appkey = "AppKey123";
    s.access_key_id = "LTAIid";
    s.access_key_secret = "VerySecretValue42";
    s.voice = "maoxiaomei";
    ASSERT_TRUE(write_server_settings(file(), box_, s, logger()));

    std::string bytes = read_bytes(file());
    // The raw bytes are searched rather than the parsed value, so no clear copy of the secret may
    // appear anywhere in the file.
    EXPECT_EQ(bytes.find("VerySecretValue42"), std::string::npos);
    IniFile ini = IniFile::load(file());
    EXPECT_TRUE(SecretBox::looks_protected(ini.value("Wind", "accessKeySecret")));
    EXPECT_EQ(ini.value("Wind", "群名称"), "三楼音乐群");  // stored as GBK, read back as UTF-8

    ServerSettings back;
    ASSERT_TRUE(read_server_settings(file(), box_, back, logger()));
    EXPECT_EQ(back.request_interval, "30");
    EXPECT_EQ(back.group_name, "三楼音乐群");
    EXPECT_EQ(back.port, "9000");
    EXPECT_EQ(back.appkey, "AppKey123");
    EXPECT_EQ(back.access_key_id, "LTAIid");
    EXPECT_EQ(back.access_key_secret, "VerySecretValue42");
    EXPECT_EQ(back.voice, "maoxiaomei");
    EXPECT_TRUE(log_.empty());
}

// Existing keys, comments and other sections must survive a write; the seven managed keys are
// appended after what the section already holds.
TEST_F(ServerSettingsFile, WritesKeysInOrderAndKeepsOtherLines) {
    write_ini("[Wind]\nmusic_host=127.0.0.1:3999\n; operator's note\n[Other]\nx=1\n");
    ServerSettings s;
    s.port = "800";
    s.voice = "aixia";
    ASSERT_TRUE(write_server_settings(file(), box_, s, logger()));
    IniFile ini = IniFile::load(file());
    EXPECT_EQ(ini.value("Wind", "music_host"), "127.0.0.1:3999");
    EXPECT_EQ(ini.value("Other", "x"), "1");
    // Parsing and serializing the written file gives back the same bytes, so the writer produces
    // the IniFile form of the file.
    EXPECT_EQ(IniFile::parse(read_bytes(file())).serialize(), read_bytes(file()));
    // The seven keys follow the existing ones, in the order the window writes them.
    std::string text = read_bytes(file());
    // The keys are matched against the raw bytes, so non-ASCII keys must be given in their stored
    // encoding.
    std::size_t last = 0;
    for (const char* key :
         {"music_host",
          "\xCA\xB1\xBC\xE4\xBC\xE4\xB8\xF4=", "\xC8\xBA\xC3\xFB\xB3\xC6=", "\xB6\xCB\xBF\xDA=800",
          "\xD3\xA6\xD3\xC3"
          "appkey=",
          "accessKeyId=", "accessKeySecret=", "\xC9\xF9\xD2\xF4=aixia", "[Other]"}) {
        std::size_t at = text.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        // at + 1 > last means at >= last, so each key must start no earlier than the one before;
        // the first key passes even at offset 0.
        EXPECT_GT(at + 1, last) << key;
        last = at;
    }
}

TEST_F(ServerSettingsFile, ReadsTheSpeechHostsAndKeepsThemOnWrite) {
    write_ini(
        "[Wind]\nspeech_token_host=http://127.0.0.1:7001\n"
        "speech_tts_host=https://tts.example:8443\n");
    ServerSettings s;
    ASSERT_TRUE(read_server_settings(file(), box_, s, logger()));
    EXPECT_EQ(s.speech_token_host, "http://127.0.0.1:7001");
    EXPECT_EQ(s.speech_tts_host, "https://tts.example:8443");
    ASSERT_TRUE(write_server_settings(file(), box_, s, logger()));
    IniFile ini = IniFile::load(file());
    EXPECT_EQ(ini.value("Wind", "speech_token_host"), "http://127.0.0.1:7001");
    EXPECT_EQ(ini.value("Wind", "speech_tts_host"), "https://tts.example:8443");
}

// A key that is missing from the file is read as empty, replacing whatever the struct held before.
TEST_F(ServerSettingsFile, MissingKeysReadEmpty) {
    write_ini("[Wind]\n端口=9000\n");
    ServerSettings s;
    s.group_name = "old";
    ASSERT_TRUE(read_server_settings(file(), box_, s, logger()));
    EXPECT_EQ(s.port, "9000");
    EXPECT_EQ(s.group_name, "");
    EXPECT_EQ(s.appkey, "");
    EXPECT_EQ(s.access_key_secret, "");
    EXPECT_EQ(s.voice, "");
    EXPECT_EQ(s.music_host, "");
    EXPECT_EQ(s.speech_token_host, "");
    EXPECT_EQ(s.speech_tts_host, "");

    // An empty file still counts as read (true); every field comes back empty.
    write_bytes(file(), "");  // a file without the section at all
    ASSERT_TRUE(read_server_settings(file(), box_, s, logger()));
    EXPECT_EQ(s.port, "");
}

// What a new user meets: each line names the file or the value and what is used instead.
TEST_F(ServerSettingsFile, AFileOrValueThatCannotBeUsedIsLoggedOnceWithWhatIsUsedInstead) {
    struct Case {
        std::string bytes;  // the file as it stands
        std::vector<std::string> lines;
    };
    // A fixed seed gives the same 300 bytes on every run; '[' and line breaks are replaced so no
    // section header can form, leaving a file with no [Wind] section.
    std::string noise(300, '\0');
    unsigned state = 11;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
        if (c == '[' || c == '\n' || c == '\r') c = 'x';
    }
    // Cases: the noise file gets the missing-section line; an ftp update_url is replaced by the
    // default; an upper-case HTTPS scheme is accepted silently; an empty file and an empty port
    // log nothing here.
    const Case cases[] = {
        {noise,
         {"【系统】配置文件" + file().string() +
          "中没有[Wind]设置（不是本程序的设置文件，或已损坏），本次使用默认设置；"
          "关闭时会在文件末尾写入[Wind]设置，文件原有内容保留"}},
        {"[Wind]\r\nupdate_url=ftp://a\r\n",
         {"【系统】update_url设置无效（应为http://或https://地址）：ftp://a，已使用默认地址"
          "https://127.0.0.1/gengxin/fwdgx.txt"}},
        {"[Wind]\r\nupdate_url=HTTPS://u.example/f.txt\r\n", {}},
        {"", {}},                     // an empty file: nothing to say
        {"[Wind]\r\n端口=\r\n", {}},  // the port rule says it (below)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        write_bytes(file(), c.bytes);
        // The log is cleared per case so each case's lines are compared on their own.
        log_.clear();
        ServerSettings s;
        ASSERT_TRUE(read_server_settings(file(), box_, s, logger()));
        EXPECT_EQ(log_, c.lines);
    }
}

// Two failures with different messages: a path beneath a regular file fails with the ENOTDIR text,
// and a folder in place of the file is refused before any write.
TEST_F(ServerSettingsFile, AWriteThatFailsNamesTheFileAndTheReason) {
    // A file where the folder should be, and a folder where the file should be: no one can
    // write there, not even root.
    write_bytes(dir_.path() / "not-a-folder", "x");
    std::filesystem::create_directory(dir_.path() / "folder.ini");
    const std::filesystem::path beneath_a_file = dir_.path() / "not-a-folder" / "sys.ini";
    const std::filesystem::path a_folder = dir_.path() / "folder.ini";
    struct Case {
        std::filesystem::path file;
        std::string line;
    } cases[] = {
        {beneath_a_file, "【系统】配置文件写入失败：" + beneath_a_file.string() + "（" +
                             std::strerror(ENOTDIR) + "），本次的设置没有保存"},
        {a_folder,
         "【系统】配置文件" + a_folder.string() + "无法读取（它是一个文件夹），未写入设置"},
    };
    for (const Case& c : cases) {
        log_.clear();
        // Both writes return false and each logs exactly one line.
        EXPECT_FALSE(write_server_settings(c.file, box_, ServerSettings{}, logger()));
        EXPECT_EQ(log_, std::vector<std::string>{c.line});
    }
    ServerSettings s;
    log_.clear();
    // Reading a folder also returns false, with its own line saying it will not be rewritten on
    // close.
    EXPECT_FALSE(read_server_settings(a_folder, box_, s, logger()));
    EXPECT_EQ(log_, std::vector<std::string>{"【系统】配置文件" + a_folder.string() +
                                             "无法读取（它是一个文件夹），本次使用默认设置，"
                                             "关闭时不会改写它"});
}

// A secret stored in clear by an older file is read as is, and the next write stores it protected
// with no log line.
TEST_F(ServerSettingsFile, LegacyClearSecretIsReadAndStoredProtectedNextTime) {
    write_ini("[Wind]\n应用appkey=k\naccessKeySecret=OldClearSecret\n");
    ServerSettings s;
    ASSERT_TRUE(read_server_settings(file(), box_, s, logger()));
    EXPECT_EQ(s.access_key_secret, "OldClearSecret");
    ASSERT_TRUE(write_server_settings(file(), box_, s, logger()));
    EXPECT_EQ(read_bytes(file()).find("OldClearSecret"), std::string::npos);
    ServerSettings back;
    ASSERT_TRUE(read_server_settings(file(), box_, back, logger()));
    EXPECT_EQ(back.access_key_secret, "OldClearSecret");
    EXPECT_TRUE(log_.empty());
}

// Both failures must yield an empty secret, keep the other keys, and log one line that does not
// contain the stored text.
TEST_F(ServerSettingsFile, DamagedSecretReadsEmptyWithALogLineThatHoldsNoSecret) {
    ServerSettings s;
    s.appkey = "k";
    s.access_key_secret = "TopSecret";
    ASSERT_TRUE(write_server_settings(file(), box_, s, logger()));
    std::string stored = IniFile::load(file()).value("Wind", "accessKeySecret");

    // Broken text, and a good text under a key that is gone.
    for (const std::string& value : {stored.substr(0, stored.size() - 4) + "AAAA", stored}) {
        IniFile ini = IniFile::load(file());
        ini.set("Wind", "accessKeySecret", value);
        ASSERT_TRUE(ini.save(file()));
        TempDir other_keys;
        // Only the intact value gets the other key folder; the damaged one is read with the
        // original key.
        SecretBox box = value == stored ? SecretBox(other_keys.path()) : box_;
        log_.clear();
        ServerSettings back;
        ASSERT_TRUE(read_server_settings(file(), box, back, logger()));
        EXPECT_EQ(back.access_key_secret, "");
        EXPECT_EQ(back.appkey, "k");
        ASSERT_EQ(log_.size(), 1u);
        EXPECT_TRUE(log_[0].starts_with("【系统】"));
        EXPECT_EQ(log_[0].find(value), std::string::npos);
    }
}

// The key folder lies beneath a regular file, so no key can be made; the write still succeeds,
// omits the secret and logs why.
TEST_F(ServerSettingsFile, SecretNeverWrittenInClearWhenNoKeyCanBeMade) {
    write_bytes(dir_.path() / "not-a-folder", "x");
    SecretBox broken(dir_.path() / "not-a-folder" / "quarvel");
    ServerSettings s;
    s.access_key_secret = "TopSecret";
    ASSERT_TRUE(write_server_settings(file(), broken, s, logger()));
    EXPECT_EQ(read_bytes(file()).find("TopSecret"), std::string::npos);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].find("TopSecret"), std::string::npos);
    EXPECT_NE(log_[0].find("无法使用密钥文件夹"), std::string::npos) << "it says why";
    EXPECT_NE(log_[0].find("下次启动须在语音配置中重新输入"), std::string::npos) << log_[0];
}

// An empty path stands for a box with no key folder at all.
TEST_F(ServerSettingsFile, AClearSecretFromAnOlderFileIsKeptWhenNoKeyFolderCanBeUsed) {
    write_ini("[Wind]\n应用appkey=k\naccessKeySecret=OldClearSecret\n");
    // No absolute HOME or XDG_CONFIG_HOME: no key folder at all.
    const SecretBox nowhere{std::filesystem::path()};
    ServerSettings s;
    ASSERT_TRUE(read_server_settings(file(), nowhere, s, logger()));
    ASSERT_EQ(s.access_key_secret, "OldClearSecret");
    s.group_name = "三楼";
    ASSERT_TRUE(write_server_settings(file(), nowhere, s, logger()));

    const IniFile written = IniFile::load(file());
    // With no key folder, the clear value already in the file is kept unchanged rather than
    // removed.
    EXPECT_EQ(written.value("Wind", "accessKeySecret"), "OldClearSecret")
        << "the user's secret is not dropped";
    EXPECT_EQ(written.value("Wind", "群名称"), "三楼") << "the other keys are written as usual";
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0],
              "【系统】accessKeySecret 无法加密保存：没有存放密钥的文件夹（XDG_CONFIG_HOME和HOME"
              "都不是绝对路径）；配置文件中原有的值保持不变（仍未加密）");

    // Once a key folder can be used, the next write protects it.
    log_.clear();
    // The same settings written with a working box now store the secret protected, with nothing
    // logged.
    ASSERT_TRUE(write_server_settings(file(), box_, s, logger()));
    EXPECT_EQ(read_bytes(file()).find("OldClearSecret"), std::string::npos);
    EXPECT_TRUE(log_.empty());
}

// A new secret that cannot be protected is not written; the protected value already stored stays
// byte for byte.
TEST_F(ServerSettingsFile, ANewSecretThatCannotBeProtectedLeavesTheStoredOneAlone) {
    ServerSettings s;
    s.access_key_secret = "FirstSecret";
    ASSERT_TRUE(write_server_settings(file(), box_, s, logger()));
    const std::string stored = IniFile::load(file()).value("Wind", "accessKeySecret");
    ASSERT_TRUE(SecretBox::looks_protected(stored));

    s.access_key_secret = "SecondSecret";
    // SecretBox({}) has an empty path, the same no-key-folder case as above.
    ASSERT_TRUE(write_server_settings(file(), SecretBox({}), s, logger()));
    EXPECT_EQ(IniFile::load(file()).value("Wind", "accessKeySecret"), stored);
    EXPECT_EQ(read_bytes(file()).find("SecondSecret"), std::string::npos);
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_NE(log_[0].find("新输入的值未保存"), std::string::npos) << log_[0];
    EXPECT_EQ(log_[0].find("SecondSecret"), std::string::npos);
}

// Writing beneath a folder that does not exist fails, creates no file and logs one line.
TEST_F(ServerSettingsFile, FailedWriteIsReportedAndLeavesNoFile) {
    std::filesystem::path missing = dir_.path() / "missing" / "sys.ini";
    ServerSettings s;
    s.port = "800";
    EXPECT_FALSE(write_server_settings(missing, box_, s, logger()));
    EXPECT_FALSE(std::filesystem::exists(missing));
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_TRUE(log_[0].starts_with("【系统】"));
}

TEST_F(ServerSettingsFile, AFileThatCannotBeReadIsLoggedAndNeverReplaced) {
    write_ini("[Wind]\n端口=9000\n");
    // The file is grown to one byte past kMaxIniFileBytes while its first bytes stay as written,
    // so file_head can later show that nothing was replaced.
    std::filesystem::resize_file(file(), kMaxIniFileBytes + 1);
    const std::string head = file_head(file());
    ServerSettings s;
    s.port = "kept";
    // Reading an oversized file fails and leaves the struct as it was.
    EXPECT_FALSE(read_server_settings(file(), box_, s, logger()));
    EXPECT_EQ(s.port, "kept");
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_TRUE(
        log_[0].starts_with("【系统】配置文件" + file().string() + "无法读取（大于16 MB）"));

    s.port = "800";
    // The write refuses too, logging the same reason, and the file keeps its size and head.
    EXPECT_FALSE(write_server_settings(file(), box_, s, logger()));
    ASSERT_EQ(log_.size(), 2u);
    EXPECT_TRUE(
        log_[1].starts_with("【系统】配置文件" + file().string() + "无法读取（大于16 MB）"));
    EXPECT_EQ(std::filesystem::file_size(file()), kMaxIniFileBytes + 1);
    EXPECT_EQ(file_head(file()), head);
}

TEST_F(ServerSettingsFile, UpdateUrlIsAWebAddressOrTheDefaultAndSurvivesAWrite) {
    EXPECT_EQ(read_update_url(file()), kDefaultUpdateUrl);  // no file
    const std::pair<const char*, std::string> cases[] = {
        {"", std::string(kDefaultUpdateUrl)},
        {"update_url=http://127.0.0.1:8080/gengxin/fwdgx.txt\n",
         "http://127.0.0.1:8080/gengxin/fwdgx.txt"},
        {"update_url=HTTPS://updates.lan/fwdgx.txt\n", "HTTPS://updates.lan/fwdgx.txt"},
        {"update_url=file:///etc/passwd\n", std::string(kDefaultUpdateUrl)},
        {"update_url=127.0.0.1/gengxin/fwdgx.txt\n", std::string(kDefaultUpdateUrl)},
        {"update_url=\n", std::string(kDefaultUpdateUrl)},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        write_ini(std::string("[Wind]\n") + line);
        EXPECT_EQ(read_update_url(file()), expected);
    }
    EXPECT_TRUE(kDefaultUpdateUrl.starts_with("https://"));

    write_ini("[Wind]\nupdate_url=http://127.0.0.1:8080/u.txt\n");
    // update_url is not one of the fields written, yet it must still be present after a write.
    ASSERT_TRUE(write_server_settings(file(), box_, ServerSettings{}, logger()));
    EXPECT_EQ(read_update_url(file()), "http://127.0.0.1:8080/u.txt");
}

// The port text is trimmed of spaces and must be a whole number from 1 to 65535; anything else
// gives 800 and one log line that names 800.
TEST(ListeningPort, EmptyOrUnusableFallsBackTo800WithALogLine) {
    struct Case {
        const char* text;
        int port;
        bool logged;
    };
    // Rejected cases include 0 and 65536 just outside the range, a trailing letter, a value too
    // large for any integer, and full-width digits.
    const Case cases[] = {
        {"", 800, true},         {"  ", 800, true},    {"9000", 9000, false},
        {" 9000 ", 9000, false}, {"1", 1, false},      {"65535", 65535, false},
        {"0", 800, true},        {"65536", 800, true}, {"-5", 800, true},
        {"80a", 800, true},      {"abc", 800, true},   {"99999999999999999999", 800, true},
        {"８０", 800, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        // Each case gets a fresh log so its count is exactly 0 or 1.
        int port = listening_port(c.text, [&](const std::string& l) { log.push_back(l); });
        EXPECT_EQ(port, c.port) << c.text;
        EXPECT_EQ(log.size(), c.logged ? 1u : 0u) << c.text;
        if (c.logged) {
            EXPECT_TRUE(log[0].starts_with("【系统】")) << c.text;
            EXPECT_NE(log[0].find("800"), std::string::npos) << c.text;
        }
    }
}

}  // namespace
}  // namespace quarvel
