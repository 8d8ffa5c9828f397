#pragma once
// The update download state one program keeps from start-up to exit: the values of its update
// file, the download task and what the task reported. It fills the task from the file's values,
// turns the task's events into the window's progress, the "更新完成" box and the program's end,
// and shows a failure instead of ever taking it for success. Window thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/window_thread.h"
#include "toolkit/update/update_download.h"

namespace quarvel {

class UpdateWindow;
namespace ui {
class FormWindow;
}  // namespace ui

// What differs between the two programs.
struct UpdateProgram {
    std::string program_name;      // "QuarvelServer" or "QuarvelClient": the new file's name
    std::filesystem::path folder;  // where the new file is saved
    WindowPoster poster;           // the window thread's queue, for the download's events
    // The program's normal close once "更新完成" has been confirmed; runs on the window thread.
    std::function<void()> end_program;
    // A download failure that no update window is left to show. May be empty.
    std::function<void(const std::string& text)> report_failure;
    // The window the "更新完成" box stands over, and takes its look from, once no update window
    // is on show. May be empty, or give none.
    std::function<ui::FormWindow*()> box_owner = {};
    int connect_timeout_ms = 5000;
    // A download slower than low_speed_bytes a second for this long, or longer than
    // time_limit_ms in all, fails.
    int stall_timeout_ms = 10000;
    std::int64_t low_speed_bytes = kDownloadLowSpeedBytes;
    int time_limit_ms = kDownloadTimeLimitMs;
};

enum class UpdatePhase { kIdle, kRunning, kFinished, kFailed };

class UpdateState {
  public:
    explicit UpdateState(UpdateProgram program);
    ~UpdateState();
    UpdateState(const UpdateState&) = delete;
    UpdateState& operator=(const UpdateState&) = delete;

    // "最新版本=" of the update file, set by the update window's creation.
    std::string latest_version;
    // "更新地址=" of the update file, kept by the update check.
    std::string update_address;

    const UpdateProgram& program() const { return program_; }
    UpdatePhase phase() const { return phase_; }
    // The file's length as the download reported it; 0 while not known.
    double total_length() const { return total_length_; }
    // Bytes received so far by the current download; 0 before one starts.
    std::int64_t done_length() const { return done_length_; }
    // Why the last download did not start or did not finish ("" when it did not fail).
    const std::string& failure_text() const { return failure_; }

    // The new file: the folder + program name + "V" + latest version + ".exe". Empty when the
    // latest version is no safe file-name part (digits and dots, at most 16 characters).
    std::filesystem::path target_file() const;

    // Fills the task settings from the update address and the target file and adds the task.
    // False when nothing was started: a transfer already runs, or the version or the address
    // cannot be used (failure_text() says which).
    bool start_update_download();

    // The download's event routine (window thread).
    void on_update_download_event(const UpdateDownloadEvent& event);

    // The update window on show, which hears of failures and is closed at the end.
    void set_window(UpdateWindow* window) { window_ = window; }
    UpdateWindow* window() const { return window_; }

  private:
    void fail(std::string text);
    void finish();

    UpdateProgram program_;
    UpdatePhase phase_ = UpdatePhase::kIdle;
    double total_length_ = 0;
    std::int64_t done_length_ = 0;
    std::string failure_;
    UpdateWindow* window_ = nullptr;
    // Last: it goes first, so no event of its thread reaches a state half taken apart.
    UpdateDownload download_;
};

// The text a failed download shows, "下载失败：" and the reason.
std::string update_failure_text(HttpDownloadStatus status, int http_status);

}  // namespace quarvel
