#pragma once
// Downloads one URL into a file (the update download). The bytes go to a temporary name in the
// target's folder and take the target's name only once a 200 answer has delivered its whole
// announced length; any failure leaves no file behind, neither partial nor temporary.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace quarvel {

// Far above any program file; guards the disk against an endless answer.
constexpr std::int64_t kMaxDownloadBytes = 256ll * 1024 * 1024;
// A transfer that stays slower than this for its stall time ends: a host that sends a byte now
// and then would otherwise hold the download open for ever.
constexpr std::int64_t kDownloadLowSpeedBytes = 1024;
// The longest a whole download may take, however steadily the bytes come.
constexpr int kDownloadTimeLimitMs = 60 * 60 * 1000;

struct HttpDownloadSpec {
    std::string url;  // http or https only
    std::filesystem::path target;
    int connect_timeout_ms = 5000;  // name lookup and connect
    // The transfer ends once it has moved fewer than low_speed_bytes a second for this long.
    int stall_timeout_ms = 10000;
    std::int64_t low_speed_bytes = kDownloadLowSpeedBytes;
    int time_limit_ms = kDownloadTimeLimitMs;  // the whole download
    std::int64_t max_bytes = kMaxDownloadBytes;
};

enum class HttpDownloadStatus {
    kOk,
    kBadUrl,          // not http or https
    kCannotCreate,    // no temporary file in the target's folder
    kTransferFailed,  // no answer: refused, timed out, name unknown, certificate refused
    kBadStatus,       // an answer other than 200
    kNoLength,        // the answer did not say how long it is
    kTooLarge,        // longer than max_bytes
    kIncomplete,      // the connection ended before the announced length arrived
    kWriteFailed,     // the disk refused the bytes
    kCannotRename,    // the finished file could not take the target's name
    kTimedOut,        // connected, but too slow for too long, or over the time limit
    kCancelled,
};

struct HttpDownloadResult {
    HttpDownloadStatus status = HttpDownloadStatus::kTransferFailed;
    int http_status = 0;     // status of the final answer; 0 when none came
    std::int64_t bytes = 0;  // body bytes written
};

// Called on the downloading thread.
struct HttpDownloadCallbacks {
    // Once, when a 200 answer announced its length (bytes).
    std::function<void(std::int64_t total)> on_total;
    // After each piece written: the bytes written so far.
    std::function<void(std::int64_t done)> on_progress;
};

// Blocks until the download ends; thread-safe. `cancel`, when given and set, ends the transfer
// within a moment (reported as kCancelled). The target, when it existed, is replaced only on
// success. The file is created readable and writable for its owner and readable for others
// (as the umask allows), never executable.
HttpDownloadResult download_to_file(const HttpDownloadSpec& spec,
                                    const HttpDownloadCallbacks& callbacks = {},
                                    const std::atomic<bool>* cancel = nullptr);

}  // namespace quarvel
