#pragma once
// The blocks JSON trees are cut from, shared by every document of the process. Blocks are
// mapped from the system; a freed tree's blocks wait in the pool for the next trees, so answers
// that come one after another are parsed into pages already in place instead of faulting fresh
// ones in each time. A small reserve stays however long it waits; blocks beyond it go back to
// the system once they have waited kIdleTime unused, or at once when the pool holds kMostKept.
// The giving back after the wait runs on a keeper thread of the pool's own, started the first
// time the pool holds more than its reserve: a program that parsed a large answer and then
// waits holds no more than the reserve a few seconds later. Every function is thread-safe.

#include <chrono>
#include <cstddef>

// Builds under the address sanitizer.
#if defined(__SANITIZE_ADDRESS__)
#define QUARVEL_JSON_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVEL_JSON_ADDRESS_SANITIZER 1
#endif
#endif

namespace quarvel {

class JsonBlockPool {
  public:
    using Clock = std::chrono::steady_clock;

    // Block sizes: powers of two from kSmallestBlock to kLargestBlock.
    static constexpr std::size_t kSmallestBlock = 64 * 1024;
    static constexpr std::size_t kLargestBlock = 2 * 1024 * 1024;
    // Bytes of blocks kept however long they wait (the smallest first: they are the ones every
    // tree starts with, and all a small answer needs).
    static constexpr std::size_t kReserve = 512 * 1024;
    // The most the pool holds; a block given back beyond it goes to the system at once.
    static constexpr std::size_t kMostKept = 64 * 1024 * 1024;
    // How long a block beyond the reserve waits unused before it goes back to the system.
    static constexpr Clock::duration kIdleTime = std::chrono::seconds(2);

    // A block of `size` bytes (one of the block sizes), from the pool or newly mapped (`fresh`
    // says which); throws std::bad_alloc when the system has no memory for it.
    static void* take(std::size_t size, bool* fresh = nullptr);
    // Makes `bytes` of a fresh block from `from` (page-aligned) ready to be written, in one call
    // to the system instead of a page fault for each page, which costs several times more.
    // Nothing when the system cannot: the pages are then faulted in as they are written.
    static void prepare(void* from, std::size_t bytes) noexcept;
    // Gives back a block from take, with its size.
    static void give(void* block, std::size_t size) noexcept;

    // Gives the blocks beyond the reserve that have waited kIdleTime back to the system now
    // (what the keeper thread does as time goes by).
    static void give_back_idle() noexcept;
    // Gives every block the pool holds back to the system.
    static void give_back_all() noexcept;
    // The bytes of the blocks the pool holds now.
    static std::size_t pooled_bytes() noexcept;

    // Test hook: the clock the waits are measured with (nullptr: the steady clock). With a
    // clock of the test's own, no block leaves the pool before the test's time says so.
    static void set_clock_for_tests(Clock::time_point (*now)()) noexcept;
};

}  // namespace quarvel
