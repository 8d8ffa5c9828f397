// Reading the update file: cutting values, comparing versions, and which versions may name a file.
#include "toolkit/update/update_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "toolkit/update/update_manifest.h"

namespace quarvel {
namespace {

struct SectionCase {
    const char* name;
    std::string text;
    std::string start;
    std::string end;
    std::string expected;
};

TEST(SectionBetween, CutsBetweenTheFirstStartAndTheNextEnd) {
    const SectionCase cases[] = {
        {"both markers", "a////开始b////结束c", "////开始", "////结束", "b"},
        {"neither marker", "最新版本=5.2</P>", "////开始", "////结束", ""},
        {"start without end", "a////开始b", "////开始", "////结束", ""},
        {"end only before start", "////结束a////开始b", "////开始", "////结束", ""},
        {"end right after start", "a////开始////结束c", "////开始", "////结束", ""},
        {"first of several values", "更新地址=http://a/1</P>x更新地址=http://b/2</P>",
         "更新地址=", "</P>", "http://a/1"},
        {"end searched after start", "</P>最新版本=5.2</P>", "最新版本=", "</P>", "5.2"},
        {"case-sensitive", "<p>x</P>", "<P>", "</P>", ""},
        {"empty text", "", "////开始", "////结束", ""},
    };
    for (const SectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(section_between(c.text, c.start, c.end), c.expected);
    }
}

TEST(UpdateAddress, LosesOuterBlanksButKeepsLineBreaks) {
    EXPECT_EQ(trim_update_address("  http://h/new.exe  "), "http://h/new.exe");
    EXPECT_EQ(trim_update_address("\xE3\x80\x80http://h/new.exe \xE3\x80\x80"), "http://h/new.exe");
    EXPECT_EQ(trim_update_address("http://h/new.exe\r\n"), "http://h/new.exe\r\n");
    EXPECT_EQ(trim_update_address("http://h/a b.exe"), "http://h/a b.exe");
    EXPECT_EQ(trim_update_address("   "), "");
}

struct VersionCase {
    const char* version;
    int against_own;  // compare_versions(version, "5.1")
    bool names_a_file;
};

TEST(Versions, CompareAsNumbersAndOnlyDigitsAndDotsNameAFile) {
    const VersionCase cases[] = {
        {"5.1", 0, true},
        {"5.10", 0, true},
        {"5.2", 1, true},
        {"5.0", -1, true},
        {"6", 1, true},
        {"5.1000000001", 0, true},
        {"5.2beta", 1, false},
        {"9/../x", 1, false},
        {"../../etc/x", -1, false},
        {"5.2 ", 1, false},
        {"", -1, false},
        {"abc", -1, false},
        {"12345678901234567", 1, false},  // 17 characters
        {"1234567890123456", 1, true},    // 16 characters
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(compare_versions(c.version, "5.1"), c.against_own);
        EXPECT_EQ(is_safe_version_text(c.version), c.names_a_file);
    }
    EXPECT_DOUBLE_EQ(version_number(" 5.25x"), 5.25);
    EXPECT_DOUBLE_EQ(version_number(".5"), 0.5);
    EXPECT_DOUBLE_EQ(version_number("x5"), 0);
}

TEST(Versions, TheFileNameTakesTheVersionUnchanged) {
    EXPECT_EQ(update_file_name("QuarvelServer", "5.2"), "QuarvelServerV5.2.exe");
    EXPECT_EQ(update_file_name("QuarvelClient", "5.10"), "QuarvelClientV5.10.exe");
}

TEST(UpdateNotes, SplitAtEveryBar) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(split_update_notes("一|二|三"), (Lines{"一", "二", "三"}));
    EXPECT_EQ(split_update_notes("只有一行"), (Lines{"只有一行"}));
    EXPECT_EQ(split_update_notes("a||b"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_update_notes("|a|"), (Lines{"", "a"}));
    EXPECT_EQ(split_update_notes(""), Lines{});
}

TEST(UpdateManifest, ReadsTheValuesOfTheBodyFromGbkText) {
    const std::string file = utf8_to_gbk(
        "最新版本=9.9</P>outside\r\n"
        "////开始\r\n"
        "更新说明=修复播放|新增歌词</P>\r\n"
        "最新版本=5.2</P>\r\n"
        "程序公告=欢迎</P>\r\n"
        "更新地址= http://127.0.0.1/QuarvelServer.exe </P>\r\n"
        "管理员头像=http://127.0.0.1/a.png</P>\r\n"
        "管理员公告=大家好</P>\r\n"
        "管理员=小明</P>\r\n"
        "最新版本=7.0</P>\r\n"
        "////结束\r\n"
        "更新地址=http://elsewhere/</P>");
    UpdateManifest m = read_update_manifest(file);
    EXPECT_EQ(m.latest_version, "5.2");  // the first inside the body
    EXPECT_EQ(m.update_address, " http://127.0.0.1/QuarvelServer.exe ");
    EXPECT_EQ(m.notes, (std::vector<std::string>{"修复播放", "新增歌词"}));
    // "管理员=" stands directly before "=" only at the name key.
    EXPECT_EQ(m.admin_name, "小明");
    EXPECT_EQ(m.admin_avatar_url, "http://127.0.0.1/a.png");
    EXPECT_EQ(m.admin_notice, "大家好");
}

TEST(UpdateManifest, WithoutTheStartMarkerNothingIsRead) {
    UpdateManifest m = read_update_manifest(utf8_to_gbk("最新版本=5.2</P>////结束"));
    EXPECT_TRUE(m.body.empty());
    EXPECT_TRUE(m.latest_version.empty());
    EXPECT_TRUE(m.notes.empty());
    EXPECT_TRUE(read_update_manifest("").latest_version.empty());
}

}  // namespace
}  // namespace quarvel
