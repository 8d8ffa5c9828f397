// The protected accessKeySecret: a per-user key made on first use, values that open only with
// that key, and old clear values still read.
#include "server/core/secret_box.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

TEST(SecretBox, MakesPrivateKeyOnFirstUseAndRoundTrips) {
    TempDir dir;
    SecretBox box(dir.path() / "cfg" / "quarvel");
    EXPECT_FALSE(std::filesystem::exists(box.key_file()));
    std::string stored = box.protect("s3cr3t-value");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.find("s3cr3t"), std::string::npos);
    EXPECT_TRUE(SecretBox::looks_protected(stored));

    struct stat st {};
    ASSERT_EQ(::stat(box.key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(box.key_file().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);

    auto opened = box.reveal(stored);
    EXPECT_EQ(opened.status, SecretBox::Status::kProtected);
    EXPECT_EQ(opened.text, "s3cr3t-value");
    // A fresh nonce each time: the same secret never gives the same text twice.
    EXPECT_NE(box.protect("s3cr3t-value"), stored);
    // The key stays: a second box on the same folder opens it.
    EXPECT_EQ(SecretBox(dir.path() / "cfg" / "quarvel").reveal(stored).text, "s3cr3t-value");
}

TEST(SecretBox, ReadsEmptyAndClearValues) {
    TempDir dir;
    SecretBox box(dir.path());
    EXPECT_EQ(box.reveal("").status, SecretBox::Status::kEmpty);
    auto clear = box.reveal("LegacyClearSecret123");
    EXPECT_EQ(clear.status, SecretBox::Status::kClear);
    EXPECT_EQ(clear.text, "LegacyClearSecret123");
    EXPECT_EQ(box.protect(""), "");
}

TEST(SecretBox, DamagedValuesReadEmpty) {
    TempDir dir;
    SecretBox box(dir.path() / "k");
    std::string good = box.protect("abc");
    ASSERT_FALSE(good.empty());
    std::string flipped = good;
    flipped[12] = flipped[12] == 'A' ? 'B' : 'A';  // inside the nonce
    const std::string cases[] = {
        flipped,     good.substr(0, good.size() - 8),   "QVS1:",
        "QVS1:!!!!", "QVS1:" + std::string(10000, 'A'),
    };
    for (const std::string& c : cases) {
        auto opened = box.reveal(c);
        EXPECT_EQ(opened.status, SecretBox::Status::kDamaged) << c.substr(0, 40);
        EXPECT_EQ(opened.text, "");
    }
    // Another user's key (or a lost key) does not open it either.
    TempDir other;
    SecretBox foreign(other.path());
    EXPECT_EQ(foreign.reveal(good).status, SecretBox::Status::kDamaged);
    EXPECT_FALSE(std::filesystem::exists(foreign.key_file()));  // reading makes no key
}

TEST(SecretBox, UnusableKeyFileIsReplacedOnWrite) {
    TempDir dir;
    SecretBox box(dir.path());
    write_bytes(box.key_file(), "short");
    EXPECT_EQ(box.reveal("QVS1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==").status,
              SecretBox::Status::kDamaged);
    std::string stored = box.protect("x");
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(read_bytes(box.key_file()).size(), 32u);
    EXPECT_EQ(box.reveal(stored).text, "x");
}

TEST(SecretBox, SaysWhyASecretCannotBeProtected) {
    std::string why;
    EXPECT_EQ(SecretBox({}).protect("x", &why), "");
    EXPECT_EQ(why, "没有存放密钥的文件夹（XDG_CONFIG_HOME和HOME都不是绝对路径）");

    TempDir dir;
    write_bytes(dir.path() / "a-file", "x");
    SecretBox blocked(dir.path() / "a-file" / "quarvel");
    why.clear();
    EXPECT_EQ(blocked.protect("TopSecret", &why), "");
    EXPECT_TRUE(why.starts_with("无法使用密钥文件夹" + (dir.path() / "a-file/quarvel").string()))
        << why;
    EXPECT_EQ(why.find("TopSecret"), std::string::npos);

    why = "untouched";
    EXPECT_FALSE(SecretBox(dir.path() / "keys").protect("x", &why).empty());
    EXPECT_EQ(why, "untouched") << "nothing to say when it worked";
}

TEST(SecretBox, TheReasonIsTheCauseOfTheFailureNotAnOlderOne) {
    TempDir dir;
    std::string why;
    // A file where the folder should be: the folder call that failed was no system call.
    write_bytes(dir.path() / "quarvel", "x");
    EXPECT_EQ(SecretBox(dir.path() / "quarvel").protect("x", &why), "");
    EXPECT_EQ(why, "无法使用密钥文件夹" + (dir.path() / "quarvel").string() + "（" +
                       std::strerror(ENOTDIR) + "）");

    // A key file cut short by the file size limit: the write sets no errno, so the cause is
    // not known, whatever an earlier call left behind.
    SecretBox box(dir.path() / "keys");
    ASSERT_EQ(::mkdir((dir.path() / "keys").c_str(), 0700), 0);
    struct rlimit old_limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    struct rlimit small = old_limit;
    small.rlim_cur = 10;
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    errno = EEXIST;
    const std::string stored = box.protect("x", &why);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(stored, "");
    EXPECT_EQ(why, "无法写入密钥文件" + box.key_file().string() + "（原因不明）");
    EXPECT_FALSE(std::filesystem::exists(box.key_file()));
}

TEST(SecretBox, LooseKeyFileModeIsTightened) {
    TempDir dir;
    SecretBox box(dir.path());
    std::string stored = box.protect("x");
    ::chmod(box.key_file().c_str(), 0644);
    EXPECT_EQ(box.reveal(stored).text, "x");
    struct stat st {};
    ASSERT_EQ(::stat(box.key_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SecretBox, DefaultKeyFolderFollowsXdgConfigHome) {
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    std::string saved = old_xdg ? old_xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test", 1);
    EXPECT_EQ(SecretBox::default_key_folder(), "/tmp/xdg-test/quarvel");
    ::unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        EXPECT_EQ(SecretBox::default_key_folder(), std::filesystem::path(home) / ".config/quarvel");
    }
    if (old_xdg) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace quarvel
