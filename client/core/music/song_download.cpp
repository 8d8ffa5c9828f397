#include "client/core/music/song_download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "client/core/music/music_texts.h"
#include "client/core/music/music_view.h"
#include "client/core/music/song_rows.h"
#include "platform/http/http_transfer.h"
#include "platform/runtime/worker_pool.h"
#include "toolkit/music/music_calls.h"

namespace quarvel {

namespace {

bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Writes every byte; false on any error.
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The body in a temporary file of the folder, then renamed over the final name, so a reader
// never sees half a song and a failure leaves nothing behind.
bool write_file_atomically(const std::filesystem::path& folder, const std::string& file_name,
                           std::string_view body) {
    std::string temp = (folder / ".下载中.XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0644) == 0 && write_all(fd, body) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), (folder / file_name).c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace

std::string download_file_name(std::string_view name, std::string_view artists) {
    const std::string joined = std::string(name) + "-" + std::string(artists);
    std::string stem;
    stem.reserve(joined.size());
    for (const char c : joined) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\') {
            stem.push_back('_');
        } else if (byte < 0x20 || byte == 0x7F) {
            continue;
        } else {
            stem.push_back(c);
        }
    }
    // A leading dot would hide the file, and "." or ".." would name a folder.
    const std::size_t first = stem.find_first_not_of('.');
    stem.erase(0, first == std::string::npos ? stem.size() : first);
    if (stem.size() > kMaxDownloadStemBytes) {
        std::size_t cut = kMaxDownloadStemBytes;
        while (cut > 0 && is_continuation_byte(stem[cut])) --cut;
        stem.resize(cut);
    }
    if (stem.empty()) return "_.mp3";
    stem.append(".mp3");
    return stem;
}

std::filesystem::path download_folder(const std::filesystem::path& desktop) {
    return desktop / std::string(kDownloadFolderName);
}

DownloadOutcome download_outcome(DownloadStatus status, std::filesystem::path file) {
    DownloadOutcome outcome;
    outcome.status = status;
    switch (status) {
        case DownloadStatus::Done:
            outcome.message = std::string(kDownloadDone);
            outcome.file = std::move(file);
            break;
        case DownloadStatus::NoUrl:
            outcome.message = std::string(kDownloadNoUrl);
            break;
        case DownloadStatus::Failed:
            outcome.message = std::string(kDownloadFailed);
            break;
    }
    return outcome;
}

DownloadOutcome save_song_file(const std::string& stream_url, const std::filesystem::path& folder,
                               const std::string& file_name) {
    // The name must stay one entry of the folder, whatever the caller made of it.
    const std::filesystem::path target = folder / file_name;
    if (file_name.empty() ||
        file_name.find_first_of(std::string_view("/\0", 2)) != std::string::npos ||
        file_name == "." || file_name == "..") {
        return download_outcome(DownloadStatus::Failed);
    }
    HttpTransferSpec spec;
    spec.url = stream_url;
    spec.max_body_bytes = kMaxSongBytes;
    spec.timeouts.connect_ms = 15000;
    spec.timeouts.receive_ms = 30000;
    // A song takes a while on a slow line; a stalled one still ends after 30 s.
    spec.timeouts.total_ms = 10 * 60 * 1000;
    // An answer cut short (fewer bytes than announced, a chunk left open) is not ok here.
    const HttpTransferResult result = perform_http_transfer(spec);
    if (!result.ok || result.status != 200 || result.body.empty())
        return download_outcome(DownloadStatus::Failed);
    if (!write_file_atomically(folder, file_name, result.body))
        return download_outcome(DownloadStatus::Failed);
    return download_outcome(DownloadStatus::Done, target);
}

DownloadOutcome download_song(std::string_view base_url, std::string_view song_id,
                              const std::filesystem::path& desktop, const std::string& file_name) {
    if (desktop.empty()) return download_outcome(DownloadStatus::Failed);
    const std::filesystem::path folder = download_folder(desktop);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string url = get_song_url(base_url, song_id, kStreamBitRate);
    if (url.empty()) return download_outcome(DownloadStatus::NoUrl);
    if (!std::filesystem::is_directory(folder, error))
        return download_outcome(DownloadStatus::Failed);
    return save_song_file(url, folder, file_name);
}

SongDownloader::SongDownloader(MusicView& view, runtime::WorkerPool& workers, std::string base_url,
                               std::filesystem::path desktop)
    : view_(view),
      workers_(workers),
      base_url_(std::move(base_url)),
      desktop_(std::move(desktop)) {}

void SongDownloader::download_song(const SongRow& row) {
    ++downloads_out_;
    workers_.run(
        lifetime_.token(),
        [base = base_url_, id = row.id, desktop = desktop_,
         file_name = download_file_name(row.name, row.artists)] {
            return quarvel::download_song(base, id, desktop, file_name);
        },
        [this](DownloadOutcome outcome) {
            --downloads_out_;
            view_.download_finished(outcome);
        });
}

}  // namespace quarvel
