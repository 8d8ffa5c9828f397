#include "toolkit/update/update_state.h"

#include <utility>

#include "platform/http/http_transfer.h"
#include "platform/ui/form_window.h"
#include "platform/ui/message_box.h"
#include "toolkit/update/update_text.h"
#include "toolkit/update/update_window.h"

namespace quarvel {

namespace {

constexpr std::string_view kFailurePrefix = "下载失败：";

}  // namespace

std::string update_failure_text(HttpDownloadStatus status, int http_status) {
    std::string reason;
    switch (status) {
        case HttpDownloadStatus::kOk:
            return {};
        case HttpDownloadStatus::kBadUrl:
            reason = "更新地址无效";
            break;
        case HttpDownloadStatus::kTransferFailed:
        case HttpDownloadStatus::kCancelled:
            reason = "无法连接更新服务器";
            break;
        case HttpDownloadStatus::kBadStatus:
            reason = "服务器返回" + std::to_string(http_status);
            break;
        case HttpDownloadStatus::kNoLength:
            reason = "服务器未告知文件大小";
            break;
        case HttpDownloadStatus::kTooLarge:
            reason = "文件过大";
            break;
        case HttpDownloadStatus::kIncomplete:
            reason = "文件不完整";
            break;
        case HttpDownloadStatus::kTimedOut:
            reason = "下载超时";
            break;
        case HttpDownloadStatus::kCannotCreate:
        case HttpDownloadStatus::kWriteFailed:
        case HttpDownloadStatus::kCannotRename:
            reason = "无法保存文件";
            break;
    }
    return std::string(kFailurePrefix) + reason;
}

UpdateState::UpdateState(UpdateProgram program)
    : program_(std::move(program)),
      // The download's event routine only passes each event on.
      download_(program_.poster,
                [this](const UpdateDownloadEvent& event) { on_update_download_event(event); }) {}

UpdateState::~UpdateState() = default;

std::filesystem::path UpdateState::target_file() const {
    if (!is_safe_version_text(latest_version)) return {};
    return program_.folder / update_file_name(program_.program_name, latest_version);
}

bool UpdateState::start_update_download() {
    if (phase_ == UpdatePhase::kRunning || download_.running()) return false;
    std::filesystem::path target = target_file();
    if (target.empty()) {
        // The version comes from the update host: it names a file only when it cannot reach
        // outside the folder or make the name strange.
        fail(std::string(kFailurePrefix) + "版本号无效");
        return false;
    }
    UpdateTaskSettings settings;
    settings.url = trim_update_address(update_address);
    settings.target = std::move(target);
    settings.connect_timeout_ms = program_.connect_timeout_ms;
    settings.stall_timeout_ms = program_.stall_timeout_ms;
    settings.low_speed_bytes = program_.low_speed_bytes;
    settings.time_limit_ms = program_.time_limit_ms;
    if (!is_http_url(settings.url)) {
        fail(update_failure_text(HttpDownloadStatus::kBadUrl, 0));
        return false;
    }
    total_length_ = 0;
    done_length_ = 0;
    failure_.clear();
    if (!download_.add_task(settings)) return false;
    phase_ = UpdatePhase::kRunning;
    return true;
}

void UpdateState::on_update_download_event(const UpdateDownloadEvent& event) {
    switch (event.kind) {
        case UpdateDownloadEventKind::kTotalLength:
            total_length_ = event.value;
            break;
        case UpdateDownloadEventKind::kProgress:
            done_length_ = static_cast<std::int64_t>(event.value);
            break;
        case UpdateDownloadEventKind::kFinished:
            done_length_ = static_cast<std::int64_t>(event.value);
            finish();
            break;
        case UpdateDownloadEventKind::kFailed:
            fail(update_failure_text(event.status, event.http_status));
            break;
    }
}

void UpdateState::fail(std::string text) {
    phase_ = UpdatePhase::kFailed;
    failure_ = std::move(text);
    if (window_) {
        window_->show_failure(failure_);
    } else if (program_.report_failure) {
        program_.report_failure(failure_);
    }
}

void UpdateState::finish() {
    phase_ = UpdatePhase::kFinished;
    if (window_) window_->show_update_progress();
    ui::FormWindow* owner = nullptr;
    if (window_) {
        owner = &window_->form();
    } else if (program_.box_owner) {
        owner = program_.box_owner();
    }
    ui::message_box("更新完成", {}, ui::kBoxOk, owner);
    // The window may have gone while the box was open; close the one still on show, so a
    // start-up held by it goes on to the program's end.
    if (window_) window_->form().close();
    if (program_.end_program) program_.end_program();
}

}  // namespace quarvel
