#include "toolkit/json/json_block_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if defined(QUARVEL_JSON_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace quarvel {
namespace {

using Clock = JsonBlockPool::Clock;

constexpr int kClasses = std::countr_zero(JsonBlockPool::kLargestBlock) -
                         std::countr_zero(JsonBlockPool::kSmallestBlock) + 1;

int class_of(std::size_t size) {
    return std::countr_zero(size) - std::countr_zero(JsonBlockPool::kSmallestBlock);
}

std::size_t size_of(int k) {
    return JsonBlockPool::kSmallestBlock << k;
}

// A block in the pool and the time it was given back.
struct Waiting {
    void* block;
    Clock::time_point since;
};

struct Pool {
    Pool() {
        // Room for as many blocks as the pool may hold, so that giving one back never needs
        // memory.
        for (int k = 0; k < kClasses; ++k) lists[k].reserve(JsonBlockPool::kMostKept / size_of(k));
    }

    std::mutex mutex;
    std::condition_variable wake;          // the pool went above its reserve
    std::vector<Waiting> lists[kClasses];  // each in the order given back, oldest first
    std::size_t bytes = 0;
    bool keeper_started = false;
    bool keeper_failed = false;  // no thread could be started: no block waits beyond the reserve
    std::atomic<Clock::time_point (*)()> clock{nullptr};
};

Pool& pool() {
    static Pool* instance = new Pool;  // never destroyed: trees may be freed after statics are
    return *instance;
}

Clock::time_point now(const Pool& p) {
    const auto clock = p.clock.load(std::memory_order_relaxed);
    return clock ? clock() : Clock::now();
}

// A block waiting in the pool is out of bounds for everyone: under the address sanitizer a
// pointer kept into a freed tree is caught when it is used.
void close_off(void* block, std::size_t size) {
#if defined(QUARVEL_JSON_ADDRESS_SANITIZER)
    ASAN_POISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

void open_up(void* block, std::size_t size) {
#if defined(QUARVEL_JSON_ADDRESS_SANITIZER)
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

// Blocks are mapped from the system rather than taken from the heap, so that unmapping one
// really gives its memory back: a heap keeps what it is given back in its own free lists.
void* map_block(std::size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void unmap_block(void* block, std::size_t size) noexcept {
    open_up(block, size);  // the address range may serve others once unmapped
    munmap(block, size);
}

// Blocks taken out of the pool to be unmapped, linked through their first word.
struct Unmapping {
    void* first = nullptr;

    void add(void* block, std::size_t size) {
        open_up(block, size);
        *static_cast<void**>(block) = first;
        first = block;
    }
    // Unmaps them all (with the pool unlocked: unmapping takes a while for large blocks).
    void run(int k) {
        while (void* block = first) {
            first = *static_cast<void**>(block);
            unmap_block(block, size_of(k));
        }
    }
};

// Takes out of the pool the blocks beyond `keep` bytes that `leaves` says go, each list oldest
// first, and unmaps them after unlocking. The blocks kept are the smallest, and of a size the
// ones given back last (those that are taken next).
template <typename Leaves>
void give_back(Pool& p, std::unique_lock<std::mutex>& lock, std::size_t keep, Leaves leaves) {
    Unmapping unmap[kClasses];
    for (int k = 0; k < kClasses; ++k) {
        std::vector<Waiting>& list = p.lists[k];
        const std::size_t kept = std::min(list.size(), keep / size_of(k));
        keep -= kept * size_of(k);
        std::size_t n = 0;
        while (n < list.size() - kept && leaves(list[n])) {
            unmap[k].add(list[n].block, size_of(k));
            p.bytes -= size_of(k);
            ++n;
        }
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(n));
    }
    lock.unlock();
    for (int k = 0; k < kClasses; ++k) unmap[k].run(k);
    lock.lock();
}

void give_back_expired(Pool& p, std::unique_lock<std::mutex>& lock) {
    const Clock::time_point t = now(p);
    give_back(p, lock, JsonBlockPool::kReserve,
              [&](const Waiting& w) { return t - w.since >= JsonBlockPool::kIdleTime; });
}

// The keeper: while the pool holds more than its reserve it looks a few times per idle time
// for blocks that have waited long enough.
void keep(Pool& p) {
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        p.wake.wait(lock, [&] { return p.bytes > JsonBlockPool::kReserve; });
        p.wake.wait_for(lock, JsonBlockPool::kIdleTime / 4);
        give_back_expired(p, lock);
    }
}

// Called with the pool above its reserve: wakes the keeper, started on the first call. Without
// one the blocks above the reserve go back at once.
void wake_keeper(Pool& p, std::unique_lock<std::mutex>& lock) {
    if (!p.keeper_started && !p.keeper_failed) {
        try {
            std::thread(keep, std::ref(p)).detach();
            p.keeper_started = true;
        } catch (...) {
            p.keeper_failed = true;
        }
    }
    if (p.keeper_started) {
        p.wake.notify_one();
        return;
    }
    give_back(p, lock, JsonBlockPool::kReserve, [](const Waiting&) { return true; });
}

}  // namespace

void* JsonBlockPool::take(std::size_t size, bool* fresh) {
    if (fresh) *fresh = false;
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        std::vector<Waiting>& list = p.lists[class_of(size)];
        if (!list.empty()) {
            // The one given back last: its pages are the likeliest still in the caches.
            void* block = list.back().block;
            list.pop_back();
            p.bytes -= size;
            open_up(block, size);
            return block;
        }
    }
    void* block = map_block(size);
    if (fresh) *fresh = true;
    return block;
}

void JsonBlockPool::prepare(void* from, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
    madvise(from, bytes, MADV_POPULATE_WRITE);  // older systems refuse it: faults then
#else
    (void)from;
    (void)bytes;
#endif
}

void JsonBlockPool::give(void* block, std::size_t size) noexcept {
    Pool& p = pool();
    close_off(block, size);
    std::unique_lock<std::mutex> lock(p.mutex);
    if (p.bytes + size > kMostKept) {
        lock.unlock();
        unmap_block(block, size);
        return;
    }
    p.lists[class_of(size)].push_back({block, now(p)});  // never grows: room was reserved
    p.bytes += size;
    if (p.bytes > kReserve) wake_keeper(p, lock);
}

void JsonBlockPool::give_back_idle() noexcept {
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    give_back_expired(p, lock);
}

void JsonBlockPool::give_back_all() noexcept {
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    give_back(p, lock, 0, [](const Waiting&) { return true; });
}

std::size_t JsonBlockPool::pooled_bytes() noexcept {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return p.bytes;
}

void JsonBlockPool::set_clock_for_tests(Clock::time_point (*clock)()) noexcept {
    pool().clock.store(clock, std::memory_order_relaxed);
}

}  // namespace quarvel
