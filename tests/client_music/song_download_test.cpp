// The song download against the fake service: the file's name and place, the file on disk, and
// downloads that fail leaving nothing behind. Also where the desktop folder is.
#include "client/core/music/song_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/core/music/desktop_folder.h"
#include "client/core/music/song_rows.h"
#include "tests/client_music/music_test_support.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

namespace fs = std::filesystem;
using fakes::FileFault;
using music_test::MusicFixture;
using testing::TempDir;

// Lists the names directly inside a folder, sorted so that comparisons don't depend on directory
// order. The error_code overload turns a folder that was never made into an empty list instead of
// an exception, and the failure tests rely on that.
std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each song id its own body: 20000 bytes after an "ID3-<id>-" prefix. Byte i is i*7 plus the
// id's length, cut to char, so for id "301" the bytes run 3, 10, 17 and so on.
std::string song_bytes(const std::string& id) {
    std::string bytes = "ID3-" + id + "-";
    for (int i = 0; i < 20000; ++i) bytes.push_back(static_cast<char>(i * 7 + id.size()));
    return bytes;
}

class SongDownloadTest : public ::testing::Test, public MusicFixture {
  protected:
    // Counts the outcomes the view holds, starts the download and waits until one more arrives. If
    // that never happens the EXPECT fails and the last outcome is returned, or a default one when
    // the view has none, so back() is never read on an empty list.
    DownloadOutcome download(const SongRow& row) {
        const std::size_t before = view.downloads.size();
        downloader.download_song(row);
        EXPECT_TRUE(settle([&] { return view.downloads.size() > before; }));
        return view.downloads.empty() ? DownloadOutcome{} : view.downloads.back();
    }
    // With has_url false the song is added with an empty mp3, which is the case the no-URL test
    // uses.
    void add_song(const std::string& id, bool has_url = true) {
        service.add_song({.id = id,
                          .name = "歌" + id,
                          .artists = {"歌手"},
                          .album = "专辑",
                          .mp3 = has_url ? song_bytes(id) : ""});
    }
    fs::path folder() const { return desktop.path() / "下载的歌曲"; }

    // Must stay declared before downloader: members are built in declaration order, and the
    // downloader's initializer reads desktop.path().
    TempDir desktop;
    SongDownloader downloader{view, workers, service.base_url(), desktop.path()};
};

// The stem before ".mp3" is name-artists. Path separators become "_", leading dots are dropped and
// control bytes are removed, so "../x" becomes ".._x" and then "_x". A byte cap never splits a
// UTF-8 character.
TEST(DownloadFileName, NamesStayOneSafeEntryOfTheFolder) {
    struct Case {
        std::string name;
        std::string artists;
        std::string expected;
    };
    std::string chars;
    for (int i = 0; i < 300; ++i) chars += "歌";
    std::string capped;
    for (int i = 0; i < 66; ++i) capped += "歌";  // 198 bytes: the last whole character
    // The 17-byte constructor keeps the embedded NUL, where a plain literal would end the string.
    // In the last case, 300 three-byte characters plus "-歌手" are cut to 66 characters (198 bytes),
    // because a 67th would reach 201 and the cap is 200 bytes.
    const Case cases[] = {
        {"晴天", "周杰伦  杨瑞代  ", "晴天-周杰伦  杨瑞代  .mp3"},
        {"A/B", "歌手", "A_B-歌手.mp3"},
        {"../x", "y", "_x-y.mp3"},
        {"a\\b", "c", "a_b-c.mp3"},
        {"..", "", "-.mp3"},
        {".hidden", "z", "hidden-z.mp3"},
        {std::string("tab\tnew\nline\0nul\x7f", 17), "x", "tabnewlinenul-x.mp3"},
        {chars, "歌手", capped + ".mp3"},
    };
    for (const Case& c : cases) EXPECT_EQ(download_file_name(c.name, c.artists), c.expected);
}

TEST_F(SongDownloadTest, TheSongLandsInTheDownloadFolderUnderItsName) {
    struct Case {
        std::string id;
        std::string name;
        std::string artists;
        std::string file;
    };
    const Case cases[] = {
        {"301", "晴天", "周杰伦  杨瑞代  ", "晴天-周杰伦  杨瑞代  .mp3"},
        {"302", "A/B", "歌手", "A_B-歌手.mp3"},
        {"303", "../x", "y", "_x-y.mp3"},
        {"304", std::string(400, 'L'), "y", std::string(200, 'L') + ".mp3"},
    };
    for (const Case& c : cases) {
        add_song(c.id);
        // SongRow's first field is the row number, and its last is the song id the downloader asks
        // the service for.
        const DownloadOutcome outcome = download(SongRow{"1", c.name, c.artists, "", c.id});
        EXPECT_EQ(outcome.status, DownloadStatus::Done) << c.file;
        EXPECT_EQ(outcome.message, "歌曲下载完毕，在您的桌面上！");
        // In the fourth case the 400-byte name is cut to 200 bytes, and the artist part falls away
        // with it.
        EXPECT_EQ(outcome.file, folder() / c.file);
        EXPECT_EQ(testing::read_bytes(folder() / c.file), song_bytes(c.id)) << c.file;
    }
    // Nothing else: no temporary file, nothing outside the folder.
    std::vector<std::string> expected;
    for (const Case& c : cases) expected.push_back(c.file);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries_of(folder()), expected);
    EXPECT_EQ(entries_of(desktop.path()), std::vector<std::string>{"下载的歌曲"});
    // Only the first request's query is checked: it names the first song and asks for br=320000.
    EXPECT_EQ(service.requests("/song/url").at(0).query, "id=301&br=320000");
}

TEST_F(SongDownloadTest, ADownloadThatFailsLeavesNoFileAndSaysSo) {
    struct Case {
        FileFault fault;
        const char* label;
    };
    const Case cases[] = {{FileFault::NotFound, "404"},
                          {FileFault::ShortBody, "short body"},
                          {FileFault::CutConnection, "cut connection"}};
    // Pre-incremented, so the cases use ids 401, 402 and 403.
    int id = 400;
    for (const Case& c : cases) {
        const std::string song = std::to_string(++id);
        add_song(song);
        service.set_file_fault(song, c.fault);
        const DownloadOutcome outcome = download(SongRow{"1", "歌", "手", "", song});
        EXPECT_EQ(outcome.status, DownloadStatus::Failed) << c.label;
        EXPECT_EQ(outcome.message, "歌曲下载失败！") << c.label;
        EXPECT_TRUE(outcome.file.empty()) << c.label;
        // entries_of gives an empty list whether the folder is empty or was never created, so this
        // holds either way.
        EXPECT_TRUE(entries_of(folder()).empty()) << c.label;
    }
}

TEST_F(SongDownloadTest, AFailedDownloadLeavesAnEarlierCopyAsItWas) {
    add_song("501");
    const SongRow row{"1", "同名", "歌手", "", "501"};
    ASSERT_EQ(download(row).status, DownloadStatus::Done);
    service.set_file_fault("501", FileFault::ShortBody);
    EXPECT_EQ(download(row).status, DownloadStatus::Failed);
    // After the second attempt's short body, the first download's bytes are still there and no
    // second entry appears.
    EXPECT_EQ(testing::read_bytes(folder() / "同名-歌手.mp3"), song_bytes("501"));
    EXPECT_EQ(entries_of(folder()).size(), 1u);
}

TEST_F(SongDownloadTest, ADownloadReplacesAnExistingFile) {
    add_song("502");
    fs::create_directories(folder());
    // The pre-made "old" file has the exact name the download produces, so the byte check shows it
    // was overwritten.
    testing::write_bytes(folder() / "歌502-歌手.mp3", "old");
    ASSERT_EQ(download(SongRow{"1", "歌502", "歌手", "", "502"}).status, DownloadStatus::Done);
    EXPECT_EQ(testing::read_bytes(folder() / "歌502-歌手.mp3"), song_bytes("502"));
}

TEST_F(SongDownloadTest, ASongWithoutAStreamUrlIsNotOffered) {
    add_song("601", false);
    const DownloadOutcome outcome = download(SongRow{"1", "歌", "手", "", "601"});
    EXPECT_EQ(outcome.status, DownloadStatus::NoUrl);
    EXPECT_EQ(outcome.message, "当前歌曲不提供下载！");
    EXPECT_TRUE(entries_of(folder()).empty());
    // The song file itself is never requested when the service offers no URL.
    EXPECT_TRUE(service.requests("/files/601.mp3").empty());
}

// Only a quoted XDG_DESKTOP_DIR line counts. A leading $HOME is expanded, a trailing slash
// dropped, \" unescaped and a CR ignored. A relative or unquoted value, a longer key, or empty
// text each give an empty path.
TEST(DesktopFolder, TheUserDirsFileNamesItElseDesktopInTheHome) {
    const fs::path home = "/home/u";
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/桌面\"\n", "/home/u/桌面"},
        {"# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DESKTOP_DIR=\"/data/desk\"\n",
         "/data/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", "/home/u"},
        {"XDG_DESKTOP_DIR=\"$HOME/My\\\"Desk\"\r\n", "/home/u/My\"Desk"},
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", ""},
        {"XDG_DESKTOP_DIR=$HOME/unquoted\n", ""},
        {"XDG_DESKTOP_DIRX=\"$HOME/x\"\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xdg_desktop_dir(c.text, home), fs::path(c.expected)) << c.text;
}

// An empty config argument means home/.config is read, and a given config folder takes precedence.
// With no user-dirs file the result is home/Desktop. An empty home gives an empty path even though
// the file names $HOME/Other.
TEST(DesktopFolder, ReadFromTheConfigFolderOrItsDefault) {
    TempDir home;
    EXPECT_EQ(desktop_folder_from(home.path(), ""), home.path() / "Desktop");
    fs::create_directories(home.path() / ".config");
    testing::write_bytes(home.path() / ".config" / "user-dirs.dirs",
                         "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    EXPECT_EQ(desktop_folder_from(home.path(), ""), home.path() / "桌面");
    TempDir config;
    testing::write_bytes(config.path() / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Other\"\n");
    EXPECT_EQ(desktop_folder_from(home.path(), config.path()), home.path() / "Other");
    EXPECT_EQ(desktop_folder_from("", config.path()), fs::path());
}

TEST(DesktopFolder, WithoutADesktopNothingIsWritten) {
    // An empty desktop path makes the download report Failed.
    EXPECT_EQ(download_song("http://127.0.0.1:9", "1", fs::path(), "x.mp3").status,
              DownloadStatus::Failed);
}

}  // namespace
}  // namespace quarvel
