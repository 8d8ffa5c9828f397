#include "toolkit/update/update_download.h"

#include <utility>

namespace quarvel {

UpdateDownload::UpdateDownload(WindowPoster poster, EventRoutine routine)
    : poster_(std::move(poster)), routine_(std::move(routine)) {}

UpdateDownload::~UpdateDownload() {
    cancel_.store(true);
    if (thread_.joinable()) thread_.join();
}

void UpdateDownload::post(const runtime::LifeToken& owner, UpdateDownloadEvent event) {
    const bool last = event.kind == UpdateDownloadEventKind::kFinished ||
                      event.kind == UpdateDownloadEventKind::kFailed;
    if (!poster_) {
        if (last) running_.store(false);
        return;
    }
    // The token is read on the window thread only, where this object is also destroyed.
    poster_([this, owner, event, last] {
        if (!owner.alive()) return;
        if (event.kind == UpdateDownloadEventKind::kProgress) {
            progress_posted_.store(false);
            UpdateDownloadEvent latest = event;
            latest.value = static_cast<double>(done_.load());
            if (routine_) routine_(latest);
            return;
        }
        // The task's last event: the window may start the next task from inside it, and the
        // thread that posted it has nothing left to do but end (add_task joins it).
        if (last) running_.store(false);
        if (routine_) routine_(event);
    });
}

bool UpdateDownload::add_task(const UpdateTaskSettings& settings) {
    if (running_.load()) return false;
    if (thread_.joinable()) thread_.join();  // the previous task has ended
    running_.store(true);
    cancel_.store(false);
    done_.store(0);
    progress_posted_.store(false);
    thread_ = std::thread([this, settings, owner = lifetime_.token()] {
        HttpDownloadSpec spec;
        spec.url = settings.url;
        spec.target = settings.target;
        spec.connect_timeout_ms = settings.connect_timeout_ms;
        spec.stall_timeout_ms = settings.stall_timeout_ms;
        spec.low_speed_bytes = settings.low_speed_bytes;
        spec.time_limit_ms = settings.time_limit_ms;
        spec.max_bytes = settings.max_bytes;
        HttpDownloadCallbacks callbacks;
        callbacks.on_total = [this, &owner](std::int64_t total) {
            post(owner, {.kind = UpdateDownloadEventKind::kTotalLength,
                         .value = static_cast<double>(total)});
        };
        callbacks.on_progress = [this, &owner](std::int64_t done) {
            done_.store(done);
            if (!progress_posted_.exchange(true))
                post(owner, {.kind = UpdateDownloadEventKind::kProgress});
        };
        HttpDownloadResult result = download_to_file(spec, callbacks, &cancel_);
        if (result.status == HttpDownloadStatus::kOk) {
            post(owner, {.kind = UpdateDownloadEventKind::kFinished,
                         .value = static_cast<double>(result.bytes)});
        } else if (result.status != HttpDownloadStatus::kCancelled) {
            post(owner, {.kind = UpdateDownloadEventKind::kFailed,
                         .status = result.status,
                         .http_status = result.http_status});
        }
        // A cancelled task posts nothing; the others are no longer running once their last
        // event reaches the window thread (or now, if it already has).
        if (result.status == HttpDownloadStatus::kCancelled) running_.store(false);
    });
    return true;
}

}  // namespace quarvel
