#include "platform/http/http_download.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

#include "platform/http/curl_perform.h"
#include "platform/http/http_transfer.h"

namespace quarvel {

namespace {

// A name of our own beside the target: the folder is the target's, so the final rename stays
// on one file system and is a single step.
int create_temporary(const std::filesystem::path& target, std::filesystem::path& made) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Appended piece by piece: GCC's -Wrestrict misreads "." + std::string.
        std::string name = ".";
        name += target.filename().string();
        name += ".part-";
        name += std::to_string(::getpid());
        name += '-';
        name += std::to_string(counter.fetch_add(1));
        std::filesystem::path candidate = target.parent_path() / name;
        int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            made = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

struct Transfer {
    CURL* curl = nullptr;
    int fd = -1;
    const HttpDownloadSpec* spec = nullptr;
    const HttpDownloadCallbacks* callbacks = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    bool started = false;  // the first body piece has been looked at
    std::int64_t total = -1;
    std::int64_t done = 0;
    // Set when we ended the transfer ourselves; curl then only says "write error".
    HttpDownloadStatus stopped = HttpDownloadStatus::kOk;
};

bool cancelled(const Transfer& t) {
    return t.cancel && t.cancel->load();
}

// The first body piece decides whether the answer is worth keeping at all.
bool accept_answer(Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        t.stopped = HttpDownloadStatus::kBadStatus;
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) {
        t.stopped = HttpDownloadStatus::kNoLength;
        return false;
    }
    if (length > t.spec->max_bytes) {
        t.stopped = HttpDownloadStatus::kTooLarge;
        return false;
    }
    t.total = length;
    if (t.callbacks->on_total) t.callbacks->on_total(t.total);
    return true;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (cancelled(t)) {
        t.stopped = HttpDownloadStatus::kCancelled;
        return 0;
    }
    if (!t.started) {
        t.started = true;
        if (!accept_answer(t)) return 0;
    }
    if (t.done + static_cast<std::int64_t>(n) > t.total) {
        t.stopped = HttpDownloadStatus::kTooLarge;
        return 0;
    }
    if (!write_all(t.fd, data, n)) {
        t.stopped = HttpDownloadStatus::kWriteFailed;
        return 0;
    }
    t.done += static_cast<std::int64_t>(n);
    if (t.callbacks->on_progress) t.callbacks->on_progress(t.done);
    return n;
}

HttpDownloadStatus run_transfer(Transfer& t, HttpDownloadResult& result) {
    CURL* c = t.curl;
    const HttpDownloadSpec& spec = *t.spec;
    curl_easy_setopt(c, CURLOPT_URL, spec.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // The file is stored as sent: no content decoding, so the length we count is the one the
    // answer announced.
    curl_easy_setopt(c, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(
        c, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(spec.connect_timeout_ms > 0 ? spec.connect_timeout_ms : 5000));
    const long stall_seconds =
        spec.stall_timeout_ms > 0 ? std::max(1L, (spec.stall_timeout_ms + 999L) / 1000L) : 10L;
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT,
                     static_cast<long>(std::max<std::int64_t>(1, spec.low_speed_bytes)));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stall_seconds);
    curl_easy_setopt(
        c, CURLOPT_TIMEOUT_MS,
        static_cast<long>(spec.time_limit_ms > 0 ? spec.time_limit_ms : kDownloadTimeLimitMs));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    // The cancel flag is looked at while curl waits, too: a cancel never waits for the next byte.
    CURLcode code = http_detail::perform(c, t.cancel);
    // Judged by how the transfer ended, not by the flag: one set after the last byte arrived
    // cancels nothing.
    if (code == CURLE_ABORTED_BY_CALLBACK && t.stopped == HttpDownloadStatus::kOk)
        t.stopped = HttpDownloadStatus::kCancelled;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    result.http_status = static_cast<int>(status);
    result.bytes = t.done;
    if (t.stopped != HttpDownloadStatus::kOk) return t.stopped;
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // A host that answered but was too slow is not one that could not be reached.
        curl_off_t connected = 0;
        curl_easy_getinfo(c, CURLINFO_CONNECT_TIME_T, &connected);
        return connected > 0 || status != 0 || t.started ? HttpDownloadStatus::kTimedOut
                                                         : HttpDownloadStatus::kTransferFailed;
    }
    if (code != CURLE_OK) {
        if (code == CURLE_PARTIAL_FILE || (t.started && t.done < t.total))
            return HttpDownloadStatus::kIncomplete;
        return HttpDownloadStatus::kTransferFailed;
    }
    // An empty body never reached on_body: judge the answer here.
    if (!t.started && !accept_answer(t)) return t.stopped;
    if (t.done != t.total) return HttpDownloadStatus::kIncomplete;
    return HttpDownloadStatus::kOk;
}

}  // namespace

HttpDownloadResult download_to_file(const HttpDownloadSpec& spec,
                                    const HttpDownloadCallbacks& callbacks,
                                    const std::atomic<bool>* cancel) {
    HttpDownloadResult result;
    if (!is_http_url(spec.url)) {
        result.status = HttpDownloadStatus::kBadUrl;
        return result;
    }
    std::filesystem::path temporary;
    int fd = create_temporary(spec.target, temporary);
    if (fd < 0) {
        result.status = HttpDownloadStatus::kCannotCreate;
        return result;
    }
    http_detail::init_curl_once();
    Transfer t;
    t.curl = curl_easy_init();
    t.fd = fd;
    t.spec = &spec;
    t.callbacks = &callbacks;
    t.cancel = cancel;
    HttpDownloadStatus status =
        t.curl ? run_transfer(t, result) : HttpDownloadStatus::kTransferFailed;
    if (t.curl) curl_easy_cleanup(t.curl);

    // The bytes must be on disk before the name says the file is complete.
    if (status == HttpDownloadStatus::kOk && ::fsync(fd) != 0)
        status = HttpDownloadStatus::kWriteFailed;
    if (::close(fd) != 0 && status == HttpDownloadStatus::kOk)
        status = HttpDownloadStatus::kWriteFailed;
    std::error_code ec;
    if (status == HttpDownloadStatus::kOk) {
        std::filesystem::rename(temporary, spec.target, ec);
        if (ec) status = HttpDownloadStatus::kCannotRename;
    }
    if (status != HttpDownloadStatus::kOk) std::filesystem::remove(temporary, ec);
    result.status = status;
    return result;
}

}  // namespace quarvel
