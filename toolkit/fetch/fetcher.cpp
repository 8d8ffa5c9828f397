#include "toolkit/fetch/fetcher.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/http/http_transfer.h"

namespace quarvel {

std::string fetch_host(const std::string& url) {
    if (!is_http_url(url)) return {};
    std::size_t start = url.find("://") + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    // Credentials before an "@" are not part of the host.
    if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(0, host.find(']') + 1);
    } else if (auto colon = host.find(':'); colon != std::string::npos) {
        host.erase(colon);
    }
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return host;
}

Fetcher::Fetcher(WindowPoster poster, FetchOptions options)
    : poster_(std::move(poster)),
      options_(options),
      cancel_(std::make_shared<std::atomic<bool>>(false)),
      pool_(std::make_unique<runtime::WorkerPool>(poster_, std::max(1, options_.threads))) {
    options_.threads = std::max(1, options_.threads);
    options_.per_host = std::max(1, options_.per_host);
}

Fetcher::~Fetcher() {
    cancel_->store(true);
    pool_.reset();
}

void Fetcher::fetch(const std::string& url, runtime::LifeToken owner, FetchDone done) {
    request(url, std::move(owner), std::move(done), false, true);
}

void Fetcher::fetch_picture(const std::string& url, runtime::LifeToken owner, FetchDone done) {
    request(url, std::move(owner), std::move(done), true, true);
}

void Fetcher::fetch_fresh(const std::string& url, runtime::LifeToken owner, FetchDone done) {
    request(url, std::move(owner), std::move(done), false, false);
}

int Fetcher::waiting() const {
    return static_cast<int>(queue_.size());
}

void Fetcher::clear_cache() {
    cache_.clear();
    uses_.clear();
    cache_bytes_ = 0;
}

void Fetcher::post(runtime::LifeToken owner, FetchDone done, FetchResult result) {
    if (!poster_) return;
    poster_([owner = std::move(owner), done = std::move(done), result = std::move(result)] {
        if (owner.alive() && done) done(result);
    });
}

FetchResult Fetcher::result_for(const Waiter& waiter, FetchStatus status,
                                const Bytes& bytes) const {
    FetchResult r;
    r.status = status;
    if (status != FetchStatus::kOk) return r;
    if (waiter.picture) {
        r.picture = read_picture_header(bytes);
        if (r.picture.format == PictureFormat::kNone || r.picture.width <= 0 ||
            r.picture.height <= 0) {
            r.status = FetchStatus::kNotPicture;
            return r;
        }
        if (!picture_fits(r.picture, options_.max_picture_pixels)) {
            r.status = FetchStatus::kTooManyPixels;
            return r;
        }
    }
    r.bytes = bytes;
    return r;
}

void Fetcher::request(const std::string& url, runtime::LifeToken owner, FetchDone done,
                      bool picture, bool cache) {
    Waiter waiter{std::move(owner), std::move(done), picture, cache};
    if (fetch_host(url).empty()) {
        post(waiter.owner, waiter.done, result_for(waiter, FetchStatus::kRefused, {}));
        return;
    }
    if (auto hit = cache_.find(url); cache && hit != cache_.end()) {
        uses_.splice(uses_.end(), uses_, hit->second.use);
        post(waiter.owner, waiter.done, result_for(waiter, FetchStatus::kOk, hit->second.bytes));
        return;
    }
    // One transfer serves everyone waiting for a cacheable address.
    std::string key = cache ? url : "fresh " + std::to_string(++fresh_serial_) + " " + url;
    Job& job = pending_[key];
    job.url = url;
    job.waiters.push_back(std::move(waiter));
    if (job.waiters.size() > 1) return;
    queue_.push_back(key);
    pump();
}

void Fetcher::pump() {
    for (auto it = queue_.begin(); it != queue_.end() && running_ < options_.threads;) {
        const std::string url = pending_[*it].url;
        std::string host = fetch_host(url);
        if (host_running_[host] >= options_.per_host) {
            ++it;
            continue;
        }
        std::string key = *it;
        it = queue_.erase(it);
        ++running_;
        ++host_running_[host];
        HttpTransferSpec spec;
        spec.url = url;
        spec.timeouts.connect_ms = options_.connect_timeout_ms;
        spec.timeouts.total_ms = options_.total_timeout_ms;
        spec.timeouts.receive_ms = options_.total_timeout_ms;
        spec.timeouts.send_ms = options_.total_timeout_ms;
        spec.max_body_bytes = options_.max_bytes;
        spec.cancel = cancel_;
        pool_->run(
            lifetime_.token(),
            [spec = std::move(spec)] {
                HttpTransferResult r = perform_http_transfer(spec);
                Transfer t;
                // An error status is no picture, emoticon or cover: the body is not used.
                t.ok = r.ok && r.status >= 200 && r.status < 300;
                if (t.ok) t.body = std::move(r.body);
                return t;
            },
            [this, key, host](Transfer t) { finished(key, host, std::move(t)); });
    }
}

void Fetcher::finished(const std::string& key, const std::string& host, Transfer transfer) {
    --running_;
    if (--host_running_[host] <= 0) host_running_.erase(host);
    std::vector<Waiter> waiters;
    std::string url;
    if (auto it = pending_.find(key); it != pending_.end()) {
        waiters = std::move(it->second.waiters);
        url = std::move(it->second.url);
        pending_.erase(it);
    }
    bool keep =
        std::any_of(waiters.begin(), waiters.end(), [](const Waiter& w) { return w.cache; });
    if (transfer.ok && keep) remember(url, transfer.body);
    FetchStatus status = transfer.ok ? FetchStatus::kOk : FetchStatus::kFailed;
    // Start what waited before handing out results: a handler may ask for more.
    pump();
    for (const Waiter& w : waiters) {
        if (w.owner.alive() && w.done) w.done(result_for(w, status, transfer.body));
    }
}

void Fetcher::remember(const std::string& url, const Bytes& bytes) {
    // One entry may take a quarter of the cache at most, so a few big answers cannot push
    // every small avatar out.
    if (bytes.size() > options_.cache_bytes / 4) return;
    if (auto old = cache_.find(url); old != cache_.end()) {
        cache_bytes_ -= old->second.bytes.size();
        uses_.erase(old->second.use);
        cache_.erase(old);
    }
    while (!uses_.empty() && cache_bytes_ + bytes.size() > options_.cache_bytes) {
        auto oldest = cache_.find(uses_.front());
        cache_bytes_ -= oldest->second.bytes.size();
        cache_.erase(oldest);
        uses_.pop_front();
    }
    uses_.push_back(url);
    cache_.emplace(url, CacheEntry{bytes, std::prev(uses_.end())});
    cache_bytes_ += bytes.size();
}

}  // namespace quarvel
