// Downloading a file: only a 200 answer with its whole announced length becomes the file; every
// other outcome leaves the folder as it was.
#include "platform/http/http_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "tests/fakes/fake_http_server.h"
#include "tests/fakes/temp_dir.h"

namespace quarvel {
namespace {

using fakes::FakeHttpServer;
using fakes::FakeResponse;
using namespace std::chrono_literals;

std::set<std::string> folder_entries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string program_bytes(std::size_t n) {
    std::string bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i * 7 + 3));
    return bytes;
}

class HttpDownload : public ::testing::Test {
  protected:
    std::filesystem::path target() const { return dir_.path() / "QuarvelServerV5.2.exe"; }
    HttpDownloadSpec spec(const std::string& path) const {
        HttpDownloadSpec s;
        s.url = server_.url(path);
        s.target = target();
        return s;
    }

    testing::TempDir dir_;
    FakeHttpServer server_;
};

struct AnswerCase {
    const char* name;
    FakeResponse response;
    std::int64_t max_bytes;
    HttpDownloadStatus expected;
    int http_status;
};

TEST_F(HttpDownload, OnlyAWholeOkAnswerBecomesTheFile) {
    const std::string body = program_bytes(5000);
    FakeResponse short_body;
    short_body.raw = "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body.substr(0, 1200);
    FakeResponse no_length = FakeResponse::bytes(body);
    no_length.no_content_length = true;
    FakeResponse empty_not_found = FakeResponse::status_only(404);
    const AnswerCase cases[] = {
        {"whole", FakeResponse::bytes(body), kMaxDownloadBytes, HttpDownloadStatus::kOk, 200},
        {"not found with a page", FakeResponse::text("<html>missing</html>", "text/html", 404),
         kMaxDownloadBytes, HttpDownloadStatus::kBadStatus, 404},
        {"not found, empty", empty_not_found, kMaxDownloadBytes, HttpDownloadStatus::kBadStatus,
         404},
        {"server error", FakeResponse::text("oops", "text/plain", 500), kMaxDownloadBytes,
         HttpDownloadStatus::kBadStatus, 500},
        {"short body", short_body, kMaxDownloadBytes, HttpDownloadStatus::kIncomplete, 200},
        {"no length", no_length, kMaxDownloadBytes, HttpDownloadStatus::kNoLength, 200},
        {"too large", FakeResponse::bytes(body), 4999, HttpDownloadStatus::kTooLarge, 200},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(target());
        server_.serve("/new.exe", c.response);
        std::int64_t announced = -1;
        std::int64_t last_done = 0;
        HttpDownloadCallbacks callbacks;
        callbacks.on_total = [&](std::int64_t total) { announced = total; };
        callbacks.on_progress = [&](std::int64_t done) { last_done = done; };
        HttpDownloadSpec s = spec("/new.exe");
        s.max_bytes = c.max_bytes;
        HttpDownloadResult r = download_to_file(s, callbacks);
        EXPECT_EQ(r.status, c.expected);
        EXPECT_EQ(r.http_status, c.http_status);
        if (c.expected == HttpDownloadStatus::kOk) {
            EXPECT_EQ(folder_entries(dir_.path()), std::set<std::string>{"QuarvelServerV5.2.exe"});
            EXPECT_EQ(testing::read_bytes(target()), body);
            EXPECT_EQ(announced, 5000);
            EXPECT_EQ(last_done, 5000);
            EXPECT_EQ(r.bytes, 5000);
        } else {
            // Neither the target nor a temporary file is left behind.
            EXPECT_TRUE(folder_entries(dir_.path()).empty());
        }
    }
}

TEST_F(HttpDownload, TheNewFileIsNeverExecutable) {
    server_.serve("/new.exe", FakeResponse::bytes(program_bytes(300)));
    ASSERT_EQ(download_to_file(spec("/new.exe")).status, HttpDownloadStatus::kOk);
    struct stat st {};
    ASSERT_EQ(::stat(target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    EXPECT_NE(st.st_mode & 0200, 0u);
}

TEST_F(HttpDownload, AFailedDownloadKeepsAnOlderFileOfThatName) {
    testing::write_bytes(target(), "older");
    server_.serve("/new.exe", FakeResponse::status_only(404));
    EXPECT_EQ(download_to_file(spec("/new.exe")).status, HttpDownloadStatus::kBadStatus);
    EXPECT_EQ(testing::read_bytes(target()), "older");
    EXPECT_EQ(folder_entries(dir_.path()).size(), 1u);

    server_.serve("/new.exe", FakeResponse::bytes("newer"));
    EXPECT_EQ(download_to_file(spec("/new.exe")).status, HttpDownloadStatus::kOk);
    EXPECT_EQ(testing::read_bytes(target()), "newer");
}

TEST_F(HttpDownload, ACutConnectionLeavesNoFile) {
    FakeResponse slow = FakeResponse::bytes(program_bytes(8000));
    slow.piece_size = 1000;
    slow.piece_pause = 60s;
    server_.serve("/new.exe", slow);
    std::atomic<std::int64_t> done{0};
    HttpDownloadCallbacks callbacks;
    callbacks.on_progress = [&](std::int64_t n) { done.store(n); };
    HttpDownloadResult r;
    std::thread transfer([&] { r = download_to_file(spec("/new.exe"), callbacks); });
    for (int i = 0; i < 2000 && done.load() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(done.load(), 1000);
    server_.stop();  // cuts the connection in the middle of the body
    transfer.join();
    EXPECT_EQ(r.status, HttpDownloadStatus::kIncomplete);
    EXPECT_TRUE(folder_entries(dir_.path()).empty());
}

TEST_F(HttpDownload, ACancelEndsTheTransferAndLeavesNoFile) {
    FakeResponse slow = FakeResponse::bytes(program_bytes(8000));
    slow.piece_size = 1000;
    slow.piece_pause = 60s;
    server_.serve("/new.exe", slow);
    std::atomic<bool> cancel{false};
    HttpDownloadCallbacks callbacks;
    callbacks.on_progress = [&](std::int64_t) { cancel.store(true); };
    HttpDownloadResult r = download_to_file(spec("/new.exe"), callbacks, &cancel);
    EXPECT_EQ(r.status, HttpDownloadStatus::kCancelled);
    EXPECT_TRUE(folder_entries(dir_.path()).empty());
}

// The program may close just as the last byte lands: a download that came whole stays whole,
// whenever the flag is set after that.
TEST_F(HttpDownload, ACancelAfterTheLastByteKeepsTheFile) {
    const std::string body = program_bytes(5000);
    server_.serve("/new.exe", FakeResponse::bytes(body));
    std::atomic<bool> cancel{false};
    HttpDownloadCallbacks callbacks;
    callbacks.on_progress = [&](std::int64_t done) {
        if (done == 5000) cancel.store(true);
    };
    HttpDownloadResult r = download_to_file(spec("/new.exe"), callbacks, &cancel);
    EXPECT_EQ(r.status, HttpDownloadStatus::kOk);
    EXPECT_EQ(testing::read_bytes(target()), body);
}

TEST_F(HttpDownload, NoAnswerAndNoHttpAddressFailWithoutAFile) {
    HttpDownloadSpec refused = spec("/new.exe");
    server_.stop();  // nothing listens on that port any more
    EXPECT_EQ(download_to_file(refused).status, HttpDownloadStatus::kTransferFailed);

    HttpDownloadSpec other = refused;
    other.url = "file:///etc/passwd";
    EXPECT_EQ(download_to_file(other).status, HttpDownloadStatus::kBadUrl);
    other.url = "";
    EXPECT_EQ(download_to_file(other).status, HttpDownloadStatus::kBadUrl);
    EXPECT_TRUE(folder_entries(dir_.path()).empty());

    HttpDownloadSpec no_folder = spec("/new.exe");
    no_folder.target = dir_.path() / "missing" / "QuarvelServerV5.2.exe";
    EXPECT_EQ(download_to_file(no_folder).status, HttpDownloadStatus::kCannotCreate);
}

}  // namespace
}  // namespace quarvel
