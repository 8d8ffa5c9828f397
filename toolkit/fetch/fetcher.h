#pragma once
// The one way the programs fetch an address that came from a peer or a service (avatars,
// pictures, emoticons, covers): http and https only, a connect and a total time-out, a size
// cap, and a cache by address. Transfers run on worker threads and their results come back
// to the window thread as continuations guarded by the caller's LifeToken. A few transfers run
// at once, at most two to any one host, so a slow host delays only its own addresses.
//
// Pictures are handed on only after their header was checked: PNG, JPEG or GIF with a size of
// at most so many pixels; the window decodes nothing else.
//
// Call everything on the window thread.

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/window_thread.h"
#include "platform/runtime/continuation.h"
#include "platform/runtime/worker_pool.h"
#include "toolkit/fetch/picture_header.h"

namespace quarvel {

struct FetchOptions {
    int threads = 6;   // transfers at once, in all
    int per_host = 2;  // transfers at once to one host
    int connect_timeout_ms = 5000;
    int total_timeout_ms = 15000;
    std::size_t max_bytes = 8u * 1024 * 1024;     // a larger body fails the fetch
    std::size_t cache_bytes = 32u * 1024 * 1024;  // what the cache keeps, newest used last
    long long max_picture_pixels = kMaxFetchedPicturePixels;
};

enum class FetchStatus {
    kOk,
    kRefused,        // not an http or https address
    kFailed,         // no answer, an error status, too slow or too large
    kNotPicture,     // fetch_picture: not PNG, JPEG or GIF, or no size in its header
    kTooManyPixels,  // fetch_picture: the header claims more pixels than allowed
};

struct FetchResult {
    FetchStatus status = FetchStatus::kFailed;
    Bytes bytes;            // the body; empty unless kOk
    PictureHeader picture;  // fetch_picture: what the header says
    bool ok() const { return status == FetchStatus::kOk; }
};

using FetchDone = std::function<void(const FetchResult&)>;

class Fetcher {
  public:
    explicit Fetcher(WindowPoster poster, FetchOptions options = {});
    // Ends running transfers early and drops every result still to come.
    ~Fetcher();
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    // The body of the address. `done` runs later on the window thread, also for a refused or
    // cached address, unless the owner is gone by then.
    void fetch(const std::string& url, runtime::LifeToken owner, FetchDone done);
    // The same, for a picture whose header must pass the check.
    void fetch_picture(const std::string& url, runtime::LifeToken owner, FetchDone done);
    // The body of an address whose answer changes from call to call (a service that hands out
    // something new each time): neither taken from the cache nor kept in it.
    void fetch_fresh(const std::string& url, runtime::LifeToken owner, FetchDone done);

    int transfers() const { return running_; }  // running now
    int waiting() const;                        // addresses queued behind the limits
    std::size_t cached_bytes() const { return cache_bytes_; }
    void clear_cache();

  private:
    struct Waiter {
        runtime::LifeToken owner;
        FetchDone done;
        bool picture = false;
        bool cache = true;
    };
    struct Transfer {
        bool ok = false;
        Bytes body;
    };
    // One transfer and everyone waiting for it. Fresh fetches get a transfer each.
    struct Job {
        std::string url;
        std::vector<Waiter> waiters;
    };
    struct CacheEntry {
        Bytes bytes;
        std::list<std::string>::iterator use;
    };

    void request(const std::string& url, runtime::LifeToken owner, FetchDone done, bool picture,
                 bool cache);
    void pump();
    void finished(const std::string& key, const std::string& host, Transfer transfer);
    void remember(const std::string& url, const Bytes& bytes);
    FetchResult result_for(const Waiter& waiter, FetchStatus status, const Bytes& bytes) const;
    void post(runtime::LifeToken owner, FetchDone done, FetchResult result);

    WindowPoster poster_;
    FetchOptions options_;
    runtime::Lifetime lifetime_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::map<std::string, Job> pending_;  // by address (fresh ones by a key of their own)
    std::deque<std::string> queue_;       // keys of the jobs not started yet
    int fresh_serial_ = 0;
    std::map<std::string, int> host_running_;
    int running_ = 0;
    std::unordered_map<std::string, CacheEntry> cache_;
    std::list<std::string> uses_;  // least recently used first
    std::size_t cache_bytes_ = 0;
    // Last, so its threads are joined before the state above goes.
    std::unique_ptr<runtime::WorkerPool> pool_;
};

// The host part of an http or https address ("" when there is none).
std::string fetch_host(const std::string& url);

}  // namespace quarvel
