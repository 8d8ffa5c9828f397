// The settings-file reader and writer: what it reads from files written by hand or by older
// copies of the programs, and that writing keeps what it did not change.
#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ini/atomic_file.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// GBK bytes of the texts the tests use.
const std::string kGbkPort = "\xB6\xCB\xBF\xDA";           // 端口
const std::string kGbkGroup = "\xC8\xBA\xC3\xFB\xB3\xC6";  // 群名称
const std::string kGbkTest = "\xB2\xE2\xCA\xD4";           // 测试

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// One parsing case: the raw file bytes, a key looked up in section Wind, and the expected value.
// Key and value are both UTF-8, and an expected "" also stands for a key that is not found.
struct ReadCase {
    const char* name;
    std::string bytes;
    std::string key;    // UTF-8
    std::string value;  // UTF-8 expected
};

TEST(IniFileRead, FindsValuesWhateverTheLayout) {
    // The cases cover GBK, UTF-8 with and without a byte-order mark, and UTF-16 with one. Blanks
    // around names and values are trimmed, section and key names match in any case, and quotes are
    // stripped. The first of two equal keys wins, and the value is everything after the first '='.
    // The UTF-16 literal uses the s suffix so its zero bytes survive.
    const ReadCase cases[] = {
        {"gbk key and value", "[Wind]\r\n" + kGbkGroup + "=" + kGbkTest + "\r\n", "群名称", "测试"},
        {"blanks around key and value", "[Wind]\r\n  " + kGbkPort + " \t=  9000  \r\n", "端口",
         "9000"},
        {"blanks inside the section header", "[ Wind ]\n" + kGbkPort + "=1\n", "端口", "1"},
        {"section name without case", "[wind]\nvoice=aixia\n", "VOICE", "aixia"},
        {"lf line ends", "[Wind]\na=1\nb=2\n", "b", "2"},
        {"no final line end", "[Wind]\na=1\nb=2", "b", "2"},
        {"value in quotes", "[Wind]\na=\"x y\"\n", "a", "x y"},
        {"first of two equal keys", "[Wind]\na=1\na=2\n", "a", "1"},
        {"equals sign inside the value", "[Wind]\na=x=y\n", "a", "x=y"},
        {"empty value", "[Wind]\na=\n", "a", ""},
        {"utf-8 file with a byte-order mark", "\xEF\xBB\xBF[Wind]\n端口=8080\n", "端口", "8080"},
        {"utf-8 file without a byte-order mark", "[Wind]\n群名称=测试\n", "群名称", "测试"},
        {"utf-16 file with a byte-order mark",
         "\xFF\xFE[\0W\0i\0n\0d\0]\0\n\0a\0=\0"
         "7\0"s,
         "a", "7"},
        {"key in another section only", "[Other]\na=1\n[Wind]\nb=2\n", "a", ""},
        {"comment lines and junk lines", "; note\n[Wind]\njunk line\na=3\n", "a", "3"},
    };
    for (const ReadCase& c : cases) {
        IniFile ini = IniFile::parse(c.bytes);
        // Every case reads from section Wind; the case name labels a failure.
        EXPECT_EQ(ini.value("Wind", c.key), c.value) << c.name;
    }
}

// A missing file loads as an empty IniFile without error. value() then gives "" while find() gives
// no value, so find() is the way to tell an empty value from an absent key.
TEST(IniFileRead, MissingFileSectionOrKeyReadsEmpty) {
    TempDir dir;
    IniFile none = IniFile::load(dir.path() / "sys.ini");
    EXPECT_FALSE(none.has_section("Wind"));
    EXPECT_EQ(none.value("Wind", "a"), "");
    EXPECT_FALSE(none.find("Wind", "a").has_value());

    // A key above any section header belongs to no section, so it is not found under Wind.
    IniFile no_section = IniFile::parse("a=1\n");
    EXPECT_EQ(no_section.value("Wind", "a"), "");

    IniFile no_key = IniFile::parse("[Wind]\nb=1\n");
    EXPECT_TRUE(no_key.has_section("Wind"));
    EXPECT_FALSE(no_key.find("Wind", "a").has_value());
}

// A byte that cannot be decoded becomes a single '?', and the characters around it on the same
// line still decode.
TEST(IniFileRead, BrokenGbkBytesCostOnlyTheirOwnCharacters) {
    // A lone lead byte and a byte GBK never uses, in a file that is otherwise GBK.
    std::string bytes =
        "[Wind]\r\n" + kGbkGroup + "=" + kGbkTest + "\xFF\r\n" + kGbkPort + "=80\x81\r\n";
    IniFile ini = IniFile::parse(bytes);
    EXPECT_EQ(ini.value("Wind", "群名称"), "测试?");
    EXPECT_EQ(ini.value("Wind", "端口"), "80?");
}

TEST(IniFileRead, ArbitraryBytesNeverCrash) {
    std::string bytes;
    // i*131+7 modulo 256, with 131 odd, runs through all 256 byte values every 256 steps. So the
    // 4096 bytes hold each value 16 times, in a fixed order. The test passes if nothing crashes;
    // results are thrown away with (void).
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 131 + 7) % 256);
    IniFile ini = IniFile::parse(bytes);
    (void)ini.value("Wind", "a");
    (void)ini.serialize();
    // Tiny inputs: a lone zero byte, a UTF-16 mark with half a unit, an unclosed '[', and a bare
    // '='.
    IniFile::parse(std::string(1, '\0'));
    IniFile::parse("\xFF\xFE\x41");  // odd UTF-16 length
    IniFile::parse("[");
    IniFile::parse("=");
}

TEST(IniFileRead, LargeFileIsReadInFull) {
    TempDir dir;
    // Well over a mebibyte of other sections and comments around the keys.
    std::string big = "[Wind]\na=1\n";
    // Each section is about 623 bytes: header, key line, and a 600-character comment. 2000 of them
    // give about 1.25 MB, over the 1048576 asserted below. Keys at the start, in the last Other
    // section and after all of them must be found.
    for (int i = 0; i < 2000; ++i)
        big += "[Other" + std::to_string(i) + "]\nkey=value\n;" + std::string(600, 'n') + "\n";
    big += "[Wind2]\nb=2\n";
    ASSERT_GT(big.size(), std::size_t{1} << 20);
    write_bytes(dir.path() / "big.ini", big);
    // Preset to a wrong value so the test sees load overwrite it.
    IniLoad status = IniLoad::kUnreadable;
    IniFile ini = IniFile::load(dir.path() / "big.ini", &status);
    EXPECT_EQ(status, IniLoad::kRead);
    EXPECT_EQ(ini.value("Wind", "a"), "1");
    EXPECT_EQ(ini.value("Other1999", "key"), "value");
    EXPECT_EQ(ini.value("Wind2", "b"), "2");
}

TEST(IniFileRead, MissingAndUnreadableFilesAreToldApart) {
    TempDir dir;
    // Preset to kRead so kMissing has to be written by load.
    IniLoad status = IniLoad::kRead;
    IniFile::load(dir.path() / "none.ini", &status);
    EXPECT_EQ(status, IniLoad::kMissing);

    fs::create_directory(dir.path() / "folder.ini");
    // A directory under an .ini name is unreadable, not missing, and loads with nothing to
    // serialize.
    EXPECT_TRUE(IniFile::load(dir.path() / "folder.ini", &status).serialize().empty());
    EXPECT_EQ(status, IniLoad::kUnreadable);

    // Beyond the bound the file is not read at all (a sparse file: no disk is spent).
    const fs::path huge = dir.path() / "huge.ini";
    write_bytes(huge, "[Wind]\na=1\n");
    // One byte past kMaxIniFileBytes is enough for load to refuse the file without parsing its
    // valid first line.
    fs::resize_file(huge, kMaxIniFileBytes + 1);
    IniFile none = IniFile::load(huge, &status);
    EXPECT_EQ(status, IniLoad::kUnreadable);
    EXPECT_EQ(none.value("Wind", "a"), "");

    write_bytes(dir.path() / "sys.ini", "[Wind]\na=1\n");
    EXPECT_EQ(IniFile::load(dir.path() / "sys.ini", &status).value("Wind", "a"), "1");
    EXPECT_EQ(status, IniLoad::kRead);
}

// The third argument receives a reason text for unreadable files and is cleared for missing ones;
// it starts as "unset" so the clearing is checked. 50<<20 is 52428800, the size the reason must
// quote beside the bound 16777216. A path below a regular file counts as missing.
TEST(IniFileRead, AFileThatCannotBeReadSaysWhy) {
    TempDir dir;
    fs::create_directory(dir.path() / "folder.ini");
    const fs::path huge = dir.path() / "huge.ini";
    write_bytes(huge, "[Wind]\na=1\n");
    fs::resize_file(huge, std::size_t{50} << 20);
    // A pipe would hold a reader that waits for a writer forever.
    const fs::path pipe = dir.path() / "pipe.ini";
    // A named pipe with owner-only permissions; like the folder, it must be rejected as not a
    // regular file.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        fs::path file;
        IniLoad status;
        std::string reason_holds;
    } cases[] = {
        {dir.path() / "folder.ini", IniLoad::kUnreadable, "不是普通文件"},
        {huge, IniLoad::kUnreadable, "文件大小52428800字节，超过上限16777216字节"},
        {pipe, IniLoad::kUnreadable, "不是普通文件"},
        {dir.path() / "none.ini", IniLoad::kMissing, ""},
        {dir.path() / "huge.ini" / "below-a-file.ini", IniLoad::kMissing, ""},
    };
    for (const auto& c : cases) {
        IniLoad status = IniLoad::kRead;
        std::string reason = "unset";
        IniFile::load(c.file, &status, &reason);
        EXPECT_EQ(status, c.status) << c.file;
        if (c.reason_holds.empty()) {
            EXPECT_TRUE(reason.empty()) << c.file << ": " << reason;
        } else {
            EXPECT_NE(reason.find(c.reason_holds), std::string::npos) << c.file << ": " << reason;
        }
    }
}

// set() on an empty IniFile creates the section. save() writes keys in the order they were set, as
// GBK with CRLF line ends, and load() turns them back into UTF-8.
TEST(IniFileWrite, WritesGbkWithCrLfAndReadsItBack) {
    TempDir dir;
    fs::path file = dir.path() / "sys.ini";
    IniFile ini;
    ini.set("Wind", "群名称", "测试");
    ini.set("Wind", "端口", "800");
    ASSERT_TRUE(ini.save(file));
    EXPECT_EQ(read_bytes(file),
              "[Wind]\r\n" + kGbkGroup + "=" + kGbkTest + "\r\n" + kGbkPort + "=800\r\n");
    IniFile back = IniFile::load(file);
    EXPECT_EQ(back.value("Wind", "群名称"), "测试");
    EXPECT_EQ(back.value("Wind", "端口"), "800");
}

// Only the changed line is rewritten: "  a = old  " becomes "a=new" in place, losing its blanks,
// while "x = 1" keeps its spacing. A new key goes after the section's last key and before the
// blank line that precedes the next section.
TEST(IniFileWrite, KeepsUntouchedLinesAndReplacesInPlace) {
    std::string bytes =
        "; kept\r\n[Other]\r\nx = 1\r\n[Wind]\r\n  a = old  \r\nb=2\r\n\r\n[Last]\r\n"
        "y=3\r\n";
    IniFile ini = IniFile::parse(bytes);
    ini.set("Wind", "a", "new");
    ini.set("Wind", "c", "added");
    EXPECT_EQ(ini.serialize(),
              "; kept\r\n[Other]\r\nx = 1\r\n[Wind]\r\na=new\r\nb=2\r\nc=added\r\n\r\n[Last]\r\n"
              "y=3\r\n");
}

// An undecodable line is kept as its raw bytes, and the new key follows it.
TEST(IniFileWrite, UndecodableLinesAreWrittenBackUntouched) {
    std::string broken = "other=\x81\x20\r\n";
    IniFile ini = IniFile::parse("[Wind]\r\n" + broken);
    ini.set("Wind", "a", "1");
    EXPECT_EQ(ini.serialize(), "[Wind]\r\n" + broken + "a=1\r\n");
}

// A line the program does not set is written back with exactly its input bytes, including zero
// bytes and byte pairs that do not decode; only the two keys it sets change. 16 is the length of
// the first line, zero byte included.
TEST(IniFileWrite, EveryLineTheProgramDoesNotWriteStaysByteForByte) {
    struct Case {
        const char* what;
        std::string line;
    } cases[] = {
        {"bytes after a zero byte", std::string("custom_key=ab\0cd", 16)},
        {"a zero byte beside GBK text", kGbkGroup + "=" + kGbkTest + std::string("\0x", 2)},
        {"a pair the decoder does not take",
         "name=\xA2\xA0"
         "abc"},
        {"such pairs in a row", "\xA1\x40\xFE\xFE=\xD7\xFE\xF8\xA1"},
        {"a lead byte without its trail", "other=\x81\x20"},
        {"a comment of GBK text", "; " + kGbkTest},
    };
    for (const Case& c : cases) {
        // The program's own file is GBK; the line stands between two keys it writes.
        const std::string file = "[Wind]\r\n" + kGbkPort + "=80\r\n" + c.line + "\r\nb=1\r\n";
        IniFile ini = IniFile::parse(file);
        ini.set("Wind", "端口", "9000");
        ini.set("Wind", "b", "2");
        EXPECT_EQ(ini.serialize(), "[Wind]\r\n" + kGbkPort + "=9000\r\n" + c.line + "\r\nb=2\r\n")
            << c.what;
    }
    // Read as UTF-8 (it is valid UTF-8), written as GBK: ASCII with its zero byte stays too.
    IniFile ascii = IniFile::parse(std::string("[Wind]\nk=ab\0cd\n", 15));
    ascii.set("Wind", "a", "1");
    EXPECT_EQ(ascii.serialize(), std::string("[Wind]\r\nk=ab\0cd\r\na=1\r\n", 22));
}

// Each CR and each LF in a value is written as one space, so "\r\n" becomes two spaces. The value
// stays one line and "[Evil]" never starts a section.
TEST(IniFileWrite, ValueWithLineBreaksStaysOneLine) {
    IniFile ini;
    ini.set("Wind", "a", "x\r\n[Evil]\nb=1");
    IniFile back = IniFile::parse(ini.serialize());
    EXPECT_EQ(back.value("Wind", "a"), "x  [Evil] b=1");
    EXPECT_FALSE(back.has_section("Evil"));
}

// A UTF-8 file with a byte-order mark is written back as GBK with CRLF and no mark.
TEST(IniFileWrite, FileSavedAsUtf8ComesBackAsGbk) {
    IniFile ini = IniFile::parse("\xEF\xBB\xBF[Wind]\n端口=8080\n");
    EXPECT_EQ(ini.serialize(), "[Wind]\r\n" + kGbkPort + "=8080\r\n");
}

TEST(AtomicFile, ReplacesContentKeepsModeLeavesNoTemporaryFile) {
    TempDir dir;
    fs::path file = dir.path() / "f.ini";
    // The third argument is the mode for a newly created file.
    ASSERT_TRUE(write_file_atomically(file, "one", 0640));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    ::chmod(file.c_str(), 0600);
    // Without a mode, a replacement keeps the mode the existing file has, here 0600 from chmod
    // rather than the earlier 0640.
    ASSERT_TRUE(write_file_atomically(file, "two"));
    EXPECT_EQ(read_bytes(file), "two");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Only the target file remains in the folder; no temporary is left behind.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

// remove_stale_temporaries deletes only regular, unlocked files named "." + the file name + "." +
// six letters or digits, and returns their names. It leaves folders, links and their targets,
// other patterns, locked files and the file itself.
TEST(AtomicFile, AStoppedWritersTemporariesGoAtTheNextStartAndNothingElse) {
    TempDir dir;
    const fs::path file = dir.path() / "f.ini";
    write_bytes(file, "[Wind]\na=1\n");
    const struct {
        const char* name;
        bool removed;
    } cases[] = {
        {".f.ini.AbC123", true},                                // as mkstemp names them
        {".f.ini.000000", true},                                //
        {".f.ini.abc12", false},                                // one letter short
        {".f.ini.abc1234", false},                              // one too many
        {".f.ini.ab-123", false},                               // not a letter or digit
        {".f.ini.ab.123", false},                               //
        {".g.ini.AbC123", false},                               // another file's
        {".f.ini.AbC123.bak", false}, {"f.ini.AbC123", false},  // no leading dot
        {".f.ini.", false},           {"f.ini", false},
    };
    for (const auto& c : cases) {
        // f.ini is skipped because it is the real file written above, and overwriting it would
        // change what is checked at the end.
        if (std::string(c.name) != "f.ini") write_bytes(dir.path() / c.name, "left");
    }
    // A folder and a link of that name are not what the writer leaves.
    fs::create_directory(dir.path() / ".f.ini.Dir123");
    write_bytes(dir.path() / "target", "kept");
    fs::create_symlink(dir.path() / "target", dir.path() / ".f.ini.Lnk123");
    // A writer at work holds its temporary locked.
    const fs::path busy = dir.path() / ".f.ini.Busy12";
    write_bytes(busy, "being written");
    // An exclusive flock stands for a writer still at work; its temporary must survive the sweep.
    const int held = ::open(busy.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    std::vector<std::string> removed = remove_stale_temporaries(file);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{".f.ini.000000", ".f.ini.AbC123"}));
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir.path() / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_directory(dir.path() / ".f.ini.Dir123"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / ".f.ini.Lnk123"));
    EXPECT_EQ(read_bytes(dir.path() / "target"), "kept");
    EXPECT_EQ(read_bytes(busy), "being written");
    EXPECT_EQ(read_bytes(file), "[Wind]\na=1\n");
    // Once its writer is gone, it goes too; a write leaves none of its own.
    ::close(held);
    // Closing the descriptor releases the lock. The write in between leaves no temporary of its
    // own, so Busy12 is the only name returned.
    ASSERT_TRUE(write_file_atomically(file, "[Wind]\na=2\n"));
    EXPECT_EQ(remove_stale_temporaries(file), (std::vector<std::string>{".f.ini.Busy12"}));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(remove_stale_temporaries(dir.path() / "missing" / "f.ini").empty());
}

TEST(AtomicFile, FailsWithoutTouchingAnythingWhenTheFolderIsMissing) {
    TempDir dir;
    // A missing parent folder makes the write return false; nothing is created.
    EXPECT_FALSE(write_file_atomically(dir.path() / "missing" / "f.ini", "x"));
    // A path naming a folder is refused rather than replaced by a file.
    EXPECT_FALSE(write_file_atomically(dir.path(), "x"));  // a folder is not replaced
}

}  // namespace
}  // namespace quarvel
