// A download that the decoder reads while it arrives. Bytes land in one buffer at their
// place in the file; a read beyond what has arrived waits, and a read far from where the
// transfer stands restarts the transfer there with a Range request when the server
// takes ranges, so a seek never has to wait for the whole file.

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/byte_source.h"
#include "platform/http/curl_perform.h"
#include "platform/http/http_transfer.h"

namespace quarvel::audio_detail {
namespace {

// No song comes near this; a larger answer is refused rather than allocated.
constexpr int64_t kMaxBytes = int64_t{512} * 1024 * 1024;
// A wanted byte this far ahead of the transfer is cheaper to fetch with a new request.
constexpr int64_t kReadAhead = 64 * 1024;

// Ranges [start, end) of bytes that have arrived, merged.
class ArrivedRanges {
  public:
    void add(int64_t start, int64_t end) {
        if (start >= end) return;
        auto it = ranges_.upper_bound(start);
        if (it != ranges_.begin()) {
            auto before = std::prev(it);
            if (before->second >= start) {
                start = before->first;
                end = std::max(end, before->second);
                it = ranges_.erase(before);
            }
        }
        while (it != ranges_.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = ranges_.erase(it);
        }
        ranges_[start] = end;
    }

    // Bytes that have arrived from `position` on without a gap.
    int64_t run_from(int64_t position) const {
        auto it = ranges_.upper_bound(position);
        if (it == ranges_.begin()) return 0;
        --it;
        return it->second > position ? it->second - position : 0;
    }

    // Start of the first range after `position`, or -1.
    int64_t next_start_after(int64_t position) const {
        auto it = ranges_.upper_bound(position);
        return it == ranges_.end() ? -1 : it->first;
    }

    // First position in [0, total) that has not arrived, or -1.
    int64_t first_gap(int64_t total) const {
        const int64_t run = run_from(0);
        return run >= total ? -1 : run;
    }

  private:
    std::map<int64_t, int64_t> ranges_;
};

bool starts_with_no_case(const std::string& text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    if (text.size() < length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

class UrlSource : public ByteSource {
  public:
    UrlSource(std::string url, int64_t offset) : url_(std::move(url)), base_(offset) {
        http_detail::init_curl_once();
        multi_ = curl_multi_init();
    }

    ~UrlSource() override {
        cancel();
        if (thread_.joinable()) thread_.join();
        if (multi_ != nullptr) curl_multi_cleanup(multi_);
    }

    bool start() {
        if (multi_ == nullptr) return false;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    int64_t read_at(int64_t position, char* buffer, size_t size) override {
        std::unique_lock lock(mutex_);
        bool waited = false;
        int64_t result = -1;
        const uint64_t epoch = abandon_epoch_;
        for (;;) {
            if (cancelled_ || position < 0 || epoch != abandon_epoch_) break;
            if (total_ >= 0 && position >= total_) {
                result = 0;
                break;
            }
            const int64_t run = arrived_.run_from(position);
            if (run > 0) {
                const auto count = static_cast<size_t>(std::min<int64_t>(run, size));
                std::memcpy(buffer, data_.data() + position, count);
                result = static_cast<int64_t>(count);
                break;
            }
            if (failed_ || (finished_ && total_ < 0)) {
                result = failed_ ? -1 : 0;
                break;
            }
            if (wanted_ != position) {
                wanted_ = position;
                curl_multi_wakeup(multi_);
            }
            if (!waited) {
                waited = true;
                if (observer_) observer_(true);
            }
            if (deadline_) {
                if (changed_.wait_until(lock, *deadline_) == std::cv_status::timeout &&
                    arrived_.run_from(position) == 0) {
                    break;
                }
            } else {
                changed_.wait(lock);
            }
        }
        if (wanted_ == position) wanted_ = -1;
        if (waited && observer_) observer_(false);
        return result;
    }

    bool wait_ready(std::chrono::steady_clock::time_point deadline) override {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline,
                            [&] { return began_ || failed_ || finished_ || cancelled_; });
        return (began_ || finished_) && !failed_ && !cancelled_;
    }

    bool seekable() override {
        std::lock_guard lock(mutex_);
        return accepts_ranges_ || (finished_ && total_ >= 0);
    }

    int64_t size() override {
        std::lock_guard lock(mutex_);
        return total_;
    }

    std::string tail(size_t count) override {
        std::lock_guard lock(mutex_);
        // The tag sits at the end of the whole file; with a start offset it is still there.
        if (total_ < static_cast<int64_t>(count)) return {};
        const int64_t from = total_ - static_cast<int64_t>(count);
        if (arrived_.run_from(from) < static_cast<int64_t>(count)) return {};
        return std::string(data_.data() + from, count);
    }

    void cancel() override {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        changed_.notify_all();
        if (multi_ != nullptr) curl_multi_wakeup(multi_);
    }

    void abandon_waits() override {
        std::lock_guard lock(mutex_);
        ++abandon_epoch_;
        changed_.notify_all();
    }

    void set_wait_observer(std::function<void(bool)> observer) override {
        std::lock_guard lock(mutex_);
        observer_ = std::move(observer);
    }

    void set_read_deadline(std::optional<std::chrono::steady_clock::time_point> deadline) override {
        std::lock_guard lock(mutex_);
        deadline_ = deadline;
    }

  private:
    enum class Outcome { Complete, Restart, Failed, Cancelled };

    struct Transfer {
        UrlSource* source;
        CURL* curl;
        int64_t start;       // our position the request asked for
        int64_t end;         // exclusive end it asked for, -1 for open
        int64_t cursor = 0;  // our position of the next byte to arrive
        bool began = false;
        bool partial = false;
        int64_t range_start = 0;  // remote start from Content-Range
        int64_t range_total = -1;
        bool accepts_ranges = false;
        bool restart = false;
        bool refused = false;
        bool reached_end = false;
        int64_t resume_at = -1;  // where a broken transfer should pick up
    };

    void run() {
        int64_t start = 0;
        int64_t end = -1;
        for (;;) {
            const Outcome outcome = transfer(start, end);
            std::unique_lock lock(mutex_);
            if (cancelled_ || outcome == Outcome::Cancelled) break;
            if (outcome == Outcome::Failed) {
                failed_ = true;
                changed_.notify_all();
                break;
            }
            if (outcome == Outcome::Restart) {
                const int64_t next = wanted_ >= 0 ? wanted_ : resume_at_;
                if (next >= 0) {
                    start = next;
                    end = arrived_.next_start_after(start);
                    continue;
                }
            }
            if (total_ < 0) {
                // No declared size: the one transfer ran to the end of the file.
                total_ = static_cast<int64_t>(data_.size());
                finished_ = true;
                changed_.notify_all();
                break;
            }
            // Fill the holes that seeks left behind, so a later seek back finds its bytes.
            const int64_t gap = arrived_.first_gap(total_);
            if (gap < 0) {
                finished_ = true;
                changed_.notify_all();
                break;
            }
            start = gap;
            end = arrived_.next_start_after(gap);
        }
    }

    Outcome transfer(int64_t start, int64_t end) {
        resume_at_ = -1;
        http_detail::init_curl_once();
        CURL* curl = curl_easy_init();
        if (curl == nullptr) return Outcome::Failed;
        Transfer state{this, curl, start, end};
        state.cursor = start;
        const int64_t remote_start = base_ + start;
        std::string range;
        if (remote_start > 0 || end >= 0) {
            range = std::to_string(remote_start) + "-";
            if (end >= 0) range += std::to_string(base_ + end - 1);
        }
        curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        // A server that sends nothing for a minute is gone; the stream then ends.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        if (!range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &UrlSource::on_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &state);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &UrlSource::on_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
        const CURLcode code = perform(curl, state);
        if (!state.began && code == CURLE_OK) {
            // An answer without a body: an error status, or an empty file.
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200 && status != 206) state.refused = true;
        }
        curl_easy_cleanup(curl);

        std::lock_guard lock(mutex_);
        if (cancelled_) return Outcome::Cancelled;
        if (state.restart) return Outcome::Restart;
        if (state.refused) return Outcome::Failed;
        if (code == CURLE_OK || state.reached_end) return Outcome::Complete;
        // The connection broke: carry on from where it stopped when the server takes ranges.
        if (accepts_ranges_ && state.began && state.cursor > start) {
            resume_at_ = state.cursor;
            return Outcome::Restart;
        }
        return Outcome::Failed;
    }

    // Runs one transfer on the multi handle, so cancel() and a reader's new wish can
    // wake it at once instead of at curl's next idle tick.
    CURLcode perform(CURL* curl, Transfer& state) {
        return http_detail::perform_on(
            multi_, curl,
            [&] {
                std::lock_guard lock(mutex_);
                return should_stop(state);
            },
            1000);
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user) {
        auto* state = static_cast<Transfer*>(user);
        const size_t length = size * count;
        std::string line(data, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (starts_with_no_case(line, "http/")) {
            // A new response (after a redirect): forget what the previous one said.
            state->partial = false;
            state->range_total = -1;
            state->accepts_ranges = false;
        } else if (starts_with_no_case(line, "content-range:")) {
            // bytes FIRST-LAST/TOTAL
            long long first = 0;
            long long last = 0;
            long long total = -1;
            const char* text = line.c_str() + std::strlen("content-range:");
            if (std::sscanf(text, " bytes %lld-%lld/%lld", &first, &last, &total) >= 2) {
                state->partial = true;
                state->range_start = first;
                state->range_total = total;
            }
        } else if (starts_with_no_case(line, "accept-ranges:")) {
            state->accepts_ranges = line.find("bytes") != std::string::npos;
        }
        return length;
    }

    // Called with mutex_ held.
    bool should_stop(Transfer& state) {
        if (cancelled_) return true;
        if (wanted_ >= 0 && accepts_ranges_ && arrived_.run_from(wanted_) == 0 &&
            (wanted_ < state.cursor || wanted_ > state.cursor + kReadAhead)) {
            state.restart = true;
            return true;
        }
        return false;
    }

    // Called with mutex_ held, on the first body bytes of a response.
    bool begin_body(CURL* curl, Transfer& state) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200 && status != 206) return false;
        curl_off_t length = -1;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        int64_t remote_total = -1;
        if (status == 206 && state.partial) {
            // Bytes placed before the file or past any size we would hold are not part
            // of it, and positions that far out would overflow as bytes are counted.
            if (state.range_start < 0 || state.range_start - base_ > kMaxBytes) return false;
            state.cursor = state.range_start - base_;
            remote_total = state.range_total;
            accepts_ranges_ = true;
        } else {
            // The whole file, whatever range was asked for; bytes before our start are
            // written again where they belong (or dropped before the offset).
            state.cursor = -base_;
            remote_total = length;
            if (state.start > 0 || base_ > 0)
                accepts_ranges_ = false;
            else
                accepts_ranges_ = state.accepts_ranges;
        }
        if (total_ < 0 && remote_total >= 0) {
            if (remote_total - base_ < 0 || remote_total - base_ > kMaxBytes) return false;
            // An answer without a size may already have delivered bytes; a size that
            // leaves them out would have reads run past the buffer.
            if (remote_total - base_ < static_cast<int64_t>(data_.size())) return false;
            total_ = remote_total - base_;
            data_.resize(static_cast<size_t>(total_));
        }
        state.began = true;
        began_ = true;
        return true;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* state = static_cast<Transfer*>(user);
        UrlSource& self = *state->source;
        const size_t length = size * count;
        std::lock_guard lock(self.mutex_);
        if (!state->began) {
            if (!self.begin_body(state->curl, *state)) {
                state->refused = true;
                return 0;
            }
        }
        int64_t from = state->cursor;
        int64_t skip = 0;
        if (from < 0) skip = std::min<int64_t>(-from, static_cast<int64_t>(length));
        from += skip;
        int64_t usable = static_cast<int64_t>(length) - skip;
        if (self.total_ >= 0) {
            usable = std::max<int64_t>(0, std::min(usable, self.total_ - from));
            if (usable > 0) std::memcpy(self.data_.data() + from, data + skip, usable);
        } else if (usable > 0) {
            // Without a declared size the transfer runs from the start in one piece.
            if (from != static_cast<int64_t>(self.data_.size()) || from + usable > kMaxBytes) {
                state->refused = true;
                return 0;
            }
            self.data_.insert(self.data_.end(), data + skip, data + skip + usable);
        }
        if (usable > 0) self.arrived_.add(from, from + usable);
        state->cursor += static_cast<int64_t>(length);
        self.changed_.notify_all();
        if (self.total_ >= 0 &&
            (state->cursor >= self.total_ || (state->end >= 0 && state->cursor >= state->end))) {
            // Everything this request was for is here; a server that ignored the
            // range would go on sending bytes we already hold.
            state->reached_end = true;
            return 0;
        }
        if (self.should_stop(*state)) return 0;
        return length;
    }

    std::string url_;
    int64_t base_;
    CURLM* multi_ = nullptr;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t resume_at_ = -1;
    std::vector<char> data_;
    ArrivedRanges arrived_;
    int64_t total_ = -1;
    int64_t wanted_ = -1;
    bool accepts_ranges_ = false;
    bool failed_ = false;
    bool began_ = false;
    bool finished_ = false;
    bool cancelled_ = false;
    uint64_t abandon_epoch_ = 0;
    std::function<void(bool)> observer_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace

std::shared_ptr<ByteSource> open_url_source(const std::string& url, int64_t offset) {
    if (offset < 0) return nullptr;
    if (!is_http_url(url)) return nullptr;
    auto source = std::make_shared<UrlSource>(url, offset);
    if (!source->start()) return nullptr;
    return source;
}

}  // namespace quarvel::audio_detail
