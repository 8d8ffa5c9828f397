#include "toolkit/json/json_node_pool.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace quarvel::json_detail {

#if defined(QUARVEL_JSON_PLAIN_HEAP)

void* pool_allocate(std::size_t size) {
    return ::operator new(size);
}
void pool_free(void* block, std::size_t) noexcept {
    ::operator delete(block);
}

#else

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 16;  // blocks up to 256 bytes
constexpr std::size_t kSlabBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Free blocks of ended threads, and every slab ever made (kept for the life of the process,
// since any block in it may be in use anywhere).
struct Shared {
    std::mutex mutex;
    std::vector<FreeBlock*> orphans[kClasses];  // whole free lists of ended threads
    std::vector<void*> slabs;
};

Shared& shared() {
    static Shared* instance = new Shared;  // never destroyed: blocks may outlive static objects
    return *instance;
}

// The free lists of this thread. Plain data, so that reaching them costs no initialisation
// check; the reaper below hands them to the shared list when the thread ends.
struct ThreadLists {
    FreeBlock* free[kClasses];
    char* cursor;
    char* end;
};

thread_local ThreadLists t_lists = {};

struct Reaper {
    Reaper() = default;
    Reaper(const Reaper&) = delete;
    Reaper& operator=(const Reaper&) = delete;
    ~Reaper() {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (std::size_t c = 0; c < kClasses; ++c) {
            if (t_lists.free[c]) s.orphans[c].push_back(t_lists.free[c]);
            t_lists.free[c] = nullptr;
        }
    }
    void arm() {}
};

thread_local Reaper t_reaper;

void* carve(std::size_t bytes) {
    ThreadLists& lists = t_lists;
    if (static_cast<std::size_t>(lists.end - lists.cursor) < bytes) {
        t_reaper.arm();  // first slab of this thread: make sure its lists are handed on at exit
        char* slab = static_cast<char*>(::operator new(kSlabBytes));
        {
            Shared& s = shared();
            std::lock_guard<std::mutex> lock(s.mutex);
            s.slabs.push_back(slab);
        }
        lists.cursor = slab;
        lists.end = slab + kSlabBytes;
    }
    void* block = lists.cursor;
    lists.cursor += bytes;
    return block;
}

std::size_t class_of(std::size_t size) {
    return (size + kGranule - 1) / kGranule - 1;
}

}  // namespace

void* pool_allocate(std::size_t size) {
    const std::size_t c = class_of(size);
    if (size == 0 || c >= kClasses) return ::operator new(size);
    ThreadLists& lists = t_lists;
    if (FreeBlock* block = lists.free[c]) {
        lists.free[c] = block->next;
        return block;
    }
    {
        Shared& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.orphans[c].empty()) {
            FreeBlock* list = s.orphans[c].back();
            s.orphans[c].pop_back();
            lists.free[c] = list->next;
            return list;
        }
    }
    return carve((c + 1) * kGranule);
}

void pool_free(void* block, std::size_t size) noexcept {
    if (!block) return;
    const std::size_t c = class_of(size);
    if (size == 0 || c >= kClasses) {
        ::operator delete(block);
        return;
    }
    auto* free_block = static_cast<FreeBlock*>(block);
    ThreadLists& lists = t_lists;
    free_block->next = lists.free[c];
    lists.free[c] = free_block;
}

#endif

}  // namespace quarvel::json_detail
