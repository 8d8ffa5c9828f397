#pragma once
// The song download of the list menus: the song's stream is saved as "name-artists.mp3" in the
// folder "下载的歌曲" on the desktop. The file name is made safe (no "/", "\", control
// characters or leading dots, a bounded length) so it always lands in that folder; the body
// goes to a temporary file that is renamed only after a complete answer with status 200, and a
// failed download leaves no file behind and says so.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/runtime/continuation.h"

namespace quarvel {

class MusicView;
struct SongRow;
namespace runtime {
class WorkerPool;
}

// The longest file name, in bytes, before ".mp3"; cut at a character boundary.
inline constexpr std::size_t kMaxDownloadStemBytes = 200;
// The largest song body taken.
inline constexpr std::size_t kMaxSongBytes = 64u * 1024u * 1024u;

// name + "-" + artists + ".mp3" (the artists as the list shows them, trailing blanks kept),
// with "/" and "\" replaced by "_", control characters dropped, leading dots dropped and the
// length bounded.
std::string download_file_name(std::string_view name, std::string_view artists);
// desktop/下载的歌曲
std::filesystem::path download_folder(const std::filesystem::path& desktop);

enum class DownloadStatus {
    Done,   // "歌曲下载完毕，在您的桌面上！"
    NoUrl,  // "当前歌曲不提供下载！"
    Failed,  // "歌曲下载失败！": no folder, no complete answer, or the file could not be written
};

struct DownloadOutcome {
    DownloadStatus status = DownloadStatus::Failed;
    std::string message;         // the message box text
    std::filesystem::path file;  // Done: where the song is
};
DownloadOutcome download_outcome(DownloadStatus status, std::filesystem::path file = {});

// Fetches `stream_url` and saves it as `file_name` in `folder` (which must exist), replacing
// an existing file. Blocks: for a worker.
DownloadOutcome save_song_file(const std::string& stream_url, const std::filesystem::path& folder,
                               const std::string& file_name);

// The whole download: the folder made when missing, the stream URL asked for, the file saved.
// Blocks: for a worker.
DownloadOutcome download_song(std::string_view base_url, std::string_view song_id,
                              const std::filesystem::path& desktop, const std::string& file_name);

class SongDownloader {
  public:
    // `desktop` is the folder the download folder goes into (desktop_folder() in the program).
    SongDownloader(MusicView& view, runtime::WorkerPool& workers, std::string base_url,
                   std::filesystem::path desktop);
    SongDownloader(const SongDownloader&) = delete;
    SongDownloader& operator=(const SongDownloader&) = delete;

    void set_base_url(std::string base_url) { base_url_ = std::move(base_url); }
    // The folder the download folder goes into, for downloads started from now on.
    void set_desktop(std::filesystem::path desktop) { desktop_ = std::move(desktop); }
    const std::filesystem::path& desktop() const { return desktop_; }

    // 下载歌曲 on a row of either list: runs on a worker; the view's download_finished gets the
    // outcome.
    void download_song(const SongRow& row);
    int downloads_out() const { return downloads_out_; }

  private:
    MusicView& view_;
    runtime::WorkerPool& workers_;
    std::string base_url_;
    std::filesystem::path desktop_;
    int downloads_out_ = 0;
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel
