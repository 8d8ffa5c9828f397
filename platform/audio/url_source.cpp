// A download that the decoder reads while it arrives. The bytes are kept in a window around
// the place the decoder reads: the transfer runs at most a few megabytes ahead of it and then
// waits (the server's connection stands still meanwhile), and the oldest bytes make room for
// new ones. A read outside the window - a seek far ahead, or back beyond what is kept -
// restarts the transfer there with a Range request when the server takes ranges; a server
// that does not is read from its start again, the bytes before the wanted place passing by
// unkept. So a song, however long or endless its answer, holds the window's memory only, and
// a seek never waits for the whole file. The decoder looks at the file's last bytes (its tag)
// when it opens a download; those are fetched on their own and kept beside the window, which
// keeps the start it has.

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio/byte_source.h"
#include "platform/audio/byte_window.h"
#include "platform/http/curl_perform.h"
#include "platform/http/http_transfer.h"

namespace quarvel::audio_detail {
namespace {

// No song comes near this size; an answer that claims more, or places bytes further out, is
// refused, which also keeps every position far from overflowing.
constexpr int64_t kMaxFileBytes = int64_t{512} * 1024 * 1024;
// The window: the transfer runs this far ahead of the reader, and what the ring holds beyond
// that is kept behind it for seeks back. About 100 and 50 seconds of a 320 kbit/s song.
constexpr int64_t kAheadBytes = 4 * 1024 * 1024;
constexpr int64_t kBehindBytes = 2 * 1024 * 1024;
// A network piece or two more than ahead and behind together, so the oldest bytes kept are
// always at least kBehindBytes behind the reader.
constexpr std::size_t kWindowBytes = kAheadBytes + kBehindBytes + 256 * 1024;
// A transfer that waits for room goes on once the reader has taken this much, not at each read.
constexpr int64_t kRefillBytes = 256 * 1024;
// A wanted byte this far ahead of the transfer is cheaper to fetch with a new request.
constexpr int64_t kReadAhead = 64 * 1024;
// Reads this close to the end of a file are the tag's, fetched beside the window.
constexpr int64_t kTailBytes = 64 * 1024;

// The memory every window in the process takes.
std::atomic<int64_t> g_window_bytes{0};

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
        g_window_bytes -= counted_bytes_;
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
            if (tail_holds(position)) {
                const auto count = static_cast<size_t>(
                    std::min<int64_t>(tail_from_ + static_cast<int64_t>(tail_.size()) - position,
                                      static_cast<int64_t>(size)));
                std::memcpy(buffer, tail_.data() + (position - tail_from_), count);
                result = static_cast<int64_t>(count);
                break;
            }
            // A look at the tag leaves the place the window follows where it was.
            if (!in_tail(position)) reader_ = position;
            if (window_.holds(position)) {
                const size_t count = window_.copy(position, buffer, size);
                reader_ = position + static_cast<int64_t>(count);
                result = static_cast<int64_t>(count);
                // A transfer that waits for room goes on once there is enough of it.
                if (holding_ && room_for_more()) changed_.notify_all();
                break;
            }
            if (failed_) break;
            if (wanted_ != position) {
                wanted_ = position;
                changed_.notify_all();
                curl_multi_wakeup(multi_);
            }
            if (!waited) {
                waited = true;
                if (observer_) observer_(true);
            }
            if (deadline_) {
                if (changed_.wait_until(lock, *deadline_) == std::cv_status::timeout &&
                    !window_.holds(position)) {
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
                            [&] { return began_ || failed_ || complete_ || cancelled_; });
        return (began_ || complete_) && !failed_ && !cancelled_;
    }

    bool seekable() override {
        std::lock_guard lock(mutex_);
        return accepts_ranges_ || holds_whole_file();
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
        if (tail_holds(from)) return tail_.substr(static_cast<size_t>(from - tail_from_), count);
        if (!window_.holds(from) || window_.end() < total_) return {};
        std::string bytes(count, '\0');
        window_.copy(from, bytes.data(), count);
        return bytes;
    }

    int64_t buffered_bytes() override {
        std::lock_guard lock(mutex_);
        return counted_bytes_;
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
    enum class Outcome { Complete, Restart, Resume, Failed, Cancelled };

    struct Transfer {
        UrlSource* source;
        CURL* curl;
        int64_t start;       // our position the request asked for
        bool tail;           // for the file's last bytes, kept beside the window
        int64_t cursor = 0;  // our position of the next byte to arrive
        bool began = false;
        bool partial = false;
        int64_t range_start = 0;  // remote start from Content-Range
        int64_t range_total = -1;
        bool accepts_ranges = false;
        bool restart = false;
        bool refused = false;
        bool reached_end = false;
    };

    // Called with mutex_ held.
    bool holds_whole_file() const {
        return total_ >= 0 && window_.start() <= 0 && window_.end() >= total_;
    }
    bool tail_holds(int64_t position) const {
        return tail_from_ >= 0 && position >= tail_from_ &&
               position < tail_from_ + static_cast<int64_t>(tail_.size());
    }
    bool held(int64_t position) const { return window_.holds(position) || tail_holds(position); }
    // A read of the tag at the end of a file the server gives in ranges, well beyond the window.
    bool in_tail(int64_t position) const {
        return accepts_ranges_ && !tail_refused_ && total_ >= 0 &&
               position >= total_ - kTailBytes && position > window_.end() + kReadAhead;
    }
    // A read waits for bytes the window does not hold and the running transfer will not bring
    // soon: before the window, or far ahead of the transfer where the server takes ranges.
    bool wants_elsewhere(int64_t cursor) const {
        if (wanted_ < 0 || held(wanted_)) return false;
        if (wanted_ < window_.start()) return true;
        return accepts_ranges_ && wanted_ > std::max(cursor, window_.end()) + kReadAhead;
    }
    // Where the next transfer goes for the wanted byte: the tag's on its own, keeping the
    // window; else there, or at the file's start when the server sends only whole files, the
    // window beginning anew.
    void aim_at_wanted(int64_t& start, bool& tail) {
        tail = in_tail(wanted_);
        start = tail || accepts_ranges_ ? wanted_ : 0;
        if (!tail) window_.reset(start);
    }
    void count_window() {
        const auto now = static_cast<int64_t>(window_.allocated() + tail_.capacity());
        g_window_bytes += now - counted_bytes_;
        counted_bytes_ = now;
    }

    void run() {
        int64_t start = 0;
        bool tail = false;
        for (;;) {
            const Outcome outcome = transfer(start, tail);
            std::unique_lock lock(mutex_);
            if (cancelled_ || outcome == Outcome::Cancelled) break;
            if (tail) {
                // However the tag's request ended, the window's transfer goes on; a tag that
                // cannot be had on its own is read as any other far place.
                if (outcome != Outcome::Complete && outcome != Outcome::Restart)
                    tail_refused_ = true;
                changed_.notify_all();
            } else if (outcome == Outcome::Failed) {
                failed_ = true;
                changed_.notify_all();
                break;
            }
            if (outcome == Outcome::Restart && wanted_ >= 0 && !held(wanted_)) {
                aim_at_wanted(start, tail);
                continue;
            }
            if (tail || outcome != Outcome::Complete) {
                tail = false;
                // Carry on from the window's end: a broken connection, or a reader that no
                // longer waits where the transfer was to go.
                start = window_.end();
                continue;
            }
            if (total_ < 0) total_ = window_.end();  // no declared size: the answer ended here
            if (window_.end() < total_) {
                // An answer that stopped short of the end: the rest is asked for, as long as
                // each answer brings something.
                if (window_.end() <= start) {
                    failed_ = true;
                    changed_.notify_all();
                    break;
                }
                start = window_.end();
                continue;
            }
            // Everything up to the end has come. Nothing more is fetched until a read wants
            // bytes the window no longer holds.
            complete_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] {
                return cancelled_ || (wanted_ >= 0 && wanted_ < total_ && !held(wanted_));
            });
            if (cancelled_) break;
            aim_at_wanted(start, tail);
        }
    }

    Outcome transfer(int64_t start, bool tail) {
        http_detail::init_curl_once();
        CURL* curl = curl_easy_init();
        if (curl == nullptr) return Outcome::Failed;
        Transfer state{this, curl, start, tail};
        state.cursor = start;
        const int64_t remote_start = base_ + start;
        std::string range;
        if (remote_start > 0) range = std::to_string(remote_start) + "-";
        curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
        // A server that sends nothing for a minute is gone; the stream then ends. (While the
        // transfer waits for room it takes nothing in, and curl measures no speed.)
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
        // The connection broke: carry on from where it stopped when the server takes ranges,
        // or when the file has a size, so that its start can pass by again up to there.
        if (state.began && state.cursor > start && (accepts_ranges_ || total_ >= 0)) {
            return Outcome::Resume;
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
            // bytes FIRST-LAST/TOTAL, TOTAL "*" when unknown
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
        if (wants_elsewhere(state.cursor)) {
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
            // Bytes placed before the file or past any size we would take are not part
            // of it, and positions that far out would overflow as bytes are counted.
            if (state.range_start < 0 || state.range_start - base_ > kMaxFileBytes) return false;
            state.cursor = state.range_start - base_;
            remote_total = state.range_total;
            accepts_ranges_ = true;
        } else {
            // The whole file, whatever range was asked for; bytes before our start pass by
            // (those the window holds, or those before the offset or the wanted place).
            state.cursor = -base_;
            remote_total = length;
            if (state.start > 0 || base_ > 0)
                accepts_ranges_ = false;
            else
                accepts_ranges_ = state.accepts_ranges;
        }
        if (total_ < 0 && remote_total >= 0) {
            if (remote_total - base_ < 0 || remote_total - base_ > kMaxFileBytes) return false;
            // An answer without a size may already have delivered bytes; a size that
            // leaves them out would have reads run past them.
            if (remote_total - base_ < window_.end()) return false;
            total_ = remote_total - base_;
        }
        state.began = true;
        began_ = true;
        return true;
    }

    // Called with mutex_ held: the transfer may take more bytes in. Once it has waited, it
    // waits until the reader has made a good deal of room, not just a piece's worth.
    bool room_for_more() const {
        const int64_t ahead = window_.end() - reader_;
        return holding_ ? ahead <= kAheadBytes - kRefillBytes : ahead < kAheadBytes;
    }

    static size_t on_body(char* data, size_t size, size_t count, void* user) {
        auto* state = static_cast<Transfer*>(user);
        UrlSource& self = *state->source;
        const size_t length = size * count;
        std::unique_lock lock(self.mutex_);
        if (!state->began) {
            if (!self.begin_body(state->curl, *state)) {
                state->refused = true;
                return 0;
            }
        }
        if (state->tail) return self.take_tail(*state, data, length);
        // The server waits while the window is full ahead of the reader: its bytes stay in
        // the network until the reader has moved on, or wants something else.
        while (!self.room_for_more()) {
            if (self.should_stop(*state)) return 0;
            self.holding_ = true;
            self.changed_.wait(lock);
        }
        self.holding_ = false;
        if (self.should_stop(*state)) return 0;
        int64_t from = state->cursor;
        int64_t skip = 0;
        if (from < 0) skip = std::min<int64_t>(-from, static_cast<int64_t>(length));
        from += skip;
        int64_t usable = static_cast<int64_t>(length) - skip;
        if (self.total_ >= 0) {
            usable = std::max<int64_t>(0, std::min(usable, self.total_ - from));
        } else if (from + usable > kMaxFileBytes) {
            // No song is this long; past here the stream ends.
            state->refused = true;
            return 0;
        }
        if (usable > 0) {
            // Bytes the reader has left far behind (a server without ranges sends the whole
            // file up to a place wanted further on) are not kept.
            self.window_.take(from, data + skip, static_cast<size_t>(usable),
                              self.reader_ - kBehindBytes);
            self.count_window();
        }
        state->cursor += static_cast<int64_t>(length);
        self.changed_.notify_all();
        if (self.total_ >= 0 && state->cursor >= self.total_) {
            // Everything up to the end is here; a server that ignored the range would go
            // on sending bytes past it.
            state->reached_end = true;
            return 0;
        }
        return length;
    }

    // Called with mutex_ held: bytes of the tag's own request. Only a range from the asked
    // place is taken; a server that sends the whole file instead does not give the tag alone.
    size_t take_tail(Transfer& state, const char* data, size_t length) {
        if (state.cursor == state.start) {
            tail_.clear();
            tail_from_ = state.start;
        }
        const bool in_place =
            state.cursor == tail_from_ + static_cast<int64_t>(tail_.size()) && tail_from_ >= 0;
        if (!state.partial || total_ < 0 || !in_place) {
            state.refused = true;
            return 0;
        }
        const int64_t usable = std::max<int64_t>(
            0, std::min<int64_t>(static_cast<int64_t>(length), total_ - state.cursor));
        tail_.append(data, static_cast<size_t>(usable));
        count_window();
        state.cursor += static_cast<int64_t>(length);
        changed_.notify_all();
        if (state.cursor >= total_) {
            state.reached_end = true;
            return 0;
        }
        return should_stop(state) ? 0 : length;
    }

    std::string url_;
    int64_t base_;
    CURLM* multi_ = nullptr;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable changed_;
    ByteWindow window_{kWindowBytes};
    // The file's last bytes, fetched on their own: [tail_from_, tail_from_ + size), -1 none.
    std::string tail_;
    int64_t tail_from_ = -1;
    bool tail_refused_ = false;
    int64_t counted_bytes_ = 0;  // of g_window_bytes: the window's ring and the tail
    int64_t reader_ = 0;         // where the reader reads (or waits) now
    int64_t total_ = -1;
    int64_t wanted_ = -1;
    bool holding_ = false;  // the transfer waits for room
    bool accepts_ranges_ = false;
    bool failed_ = false;
    bool began_ = false;
    bool complete_ = false;  // the bytes up to the end have come (once)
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

int64_t url_window_bytes() {
    return g_window_bytes.load();
}

int64_t url_window_most_bytes() {
    return static_cast<int64_t>(kWindowBytes) + kTailBytes;
}

}  // namespace quarvel::audio_detail
