#pragma once
// The update's download task: one transfer at a time on a thread of its own, whose events
// (total length, progress, finished, failed) reach the window thread through the poster, in
// order. Nothing here touches a widget.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/window_thread.h"
#include "platform/http/http_download.h"
#include "platform/runtime/continuation.h"

namespace quarvel {

enum class UpdateDownloadEventKind {
    kTotalLength = 3,  // value: the file's length in bytes
    kFinished = 4,     // the file is complete under its name; value: its length
    kProgress = 5,     // value: bytes received so far
    kFailed = 6,       // nothing was kept; status says why
};

struct UpdateDownloadEvent {
    UpdateDownloadEventKind kind = UpdateDownloadEventKind::kProgress;
    double value = 0;
    HttpDownloadStatus status = HttpDownloadStatus::kOk;  // kFailed: the reason
    int http_status = 0;                                  // kFailed: the answer's status, or 0
};

// What one task downloads, and how patiently.
struct UpdateTaskSettings {
    std::string url;
    std::filesystem::path target;
    int connect_timeout_ms = 5000;
    int stall_timeout_ms = 10000;
    std::int64_t low_speed_bytes = kDownloadLowSpeedBytes;
    int time_limit_ms = kDownloadTimeLimitMs;
    std::int64_t max_bytes = kMaxDownloadBytes;
};

class UpdateDownload {
  public:
    // Runs on the window thread for each event of a task.
    using EventRoutine = std::function<void(const UpdateDownloadEvent&)>;

    UpdateDownload(WindowPoster poster, EventRoutine routine);
    // Ends a running transfer (its temporary file goes), waits for its thread and drops the
    // events not yet handled.
    ~UpdateDownload();
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    // Starts the transfer and returns at once; false while another one runs.
    bool add_task(const UpdateTaskSettings& settings);
    bool running() const { return running_.load(); }
    // Bytes received by the latest task so far; 0 before any task.
    std::int64_t done_length() const { return done_.load(); }

  private:
    void post(const runtime::LifeToken& owner, UpdateDownloadEvent event);

    WindowPoster poster_;
    EventRoutine routine_;
    runtime::Lifetime lifetime_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> cancel_{false};
    std::atomic<std::int64_t> done_{0};
    // One progress event waits on the window thread at most; it reads the latest count then.
    std::atomic<bool> progress_posted_{false};
};

}  // namespace quarvel
