#include "toolkit/json/json_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>

namespace quarvel {
namespace {

// Block sizes are powers of two from kBlockSize to kLargestBlock: one cache list for each.
constexpr int kBlockClasses =
    std::countr_zero(JsonArena::kLargestBlock) - std::countr_zero(JsonArena::kBlockSize) + 1;

int block_class(std::size_t size) {
    return std::countr_zero(size) - std::countr_zero(JsonArena::kBlockSize);
}

// Dropped blocks kept for the next arenas, up to `limit` bytes, linked through their first
// word. Only the first blocks of a tree are small, and a small document needs no more, so the
// smallest are the ones kept.
struct BlockCache {
    std::mutex mutex;
    void* lists[kBlockClasses] = {};
    std::size_t bytes = 0;
    std::size_t limit = JsonArena::kDefaultBlockCache;
};

BlockCache& cache() {
    static BlockCache* instance = new BlockCache;  // never destroyed: arenas may outlive statics
    return *instance;
}

void*& next_of(void* block) {
    return *static_cast<void**>(block);
}

// Blocks are mapped from the system rather than taken from the heap, so that unmapping one
// really gives its memory back: a heap keeps what it is given back in its own free lists.
void* map_block(std::size_t size) {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return block;
}

void unmap_block(void* block, std::size_t size) noexcept {
    munmap(block, size);
}

void* take_block(std::size_t size) {
    {
        BlockCache& c = cache();
        std::lock_guard<std::mutex> lock(c.mutex);
        void*& list = c.lists[block_class(size)];
        if (void* block = list) {
            list = next_of(block);
            c.bytes -= size;
            return block;
        }
    }
    return map_block(size);
}

// Unmaps cached blocks, the largest first, until the cache holds at most its limit.
void trim_cache(BlockCache& c, std::unique_lock<std::mutex>& lock) {
    void* unmap[kBlockClasses] = {};
    for (int k = kBlockClasses - 1; k >= 0 && c.bytes > c.limit; --k) {
        const std::size_t size = JsonArena::kBlockSize << k;
        while (c.lists[k] && c.bytes > c.limit) {
            void* block = c.lists[k];
            c.lists[k] = next_of(block);
            next_of(block) = unmap[k];
            unmap[k] = block;
            c.bytes -= size;
        }
    }
    lock.unlock();
    for (int k = 0; k < kBlockClasses; ++k) {
        while (void* block = unmap[k]) {
            unmap[k] = next_of(block);
            unmap_block(block, JsonArena::kBlockSize << k);
        }
    }
}

}  // namespace

void JsonArena::release_cached_blocks() noexcept {
    BlockCache& c = cache();
    std::unique_lock<std::mutex> lock(c.mutex);
    const std::size_t limit = c.limit;
    c.limit = 0;
    trim_cache(c, lock);
    lock.lock();
    c.limit = limit;
}

void JsonArena::set_block_cache_limit(std::size_t bytes) noexcept {
    BlockCache& c = cache();
    std::unique_lock<std::mutex> lock(c.mutex);
    c.limit = bytes;
    trim_cache(c, lock);
}

std::size_t JsonArena::block_cache_limit() noexcept {
    BlockCache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.limit;
}

std::size_t JsonArena::cached_block_bytes() noexcept {
    BlockCache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.bytes;
}

JsonArena::~JsonArena() {
    release_all();
}

int JsonArena::medium_class(std::size_t bytes) {
    int c = 0;
    while ((std::size_t{1024} << c) < bytes) ++c;
    return c;
}

void* JsonArena::allocate_from_new_block(std::size_t size) {
    // Each block is as large as all before it together (64 KB, 64 KB, 128 KB, 256 KB, ...), up
    // to the largest size: few blocks for a large tree, little left unused in a small one.
    const std::size_t block_size =
        std::bit_floor(std::clamp(block_bytes_, kBlockSize, kLargestBlock));
    auto* block = static_cast<Block*>(take_block(block_size));
    block->next = blocks_;
    block->size = block_size;
    blocks_ = block;
    block_bytes_ += block_size;
    cursor_ = reinterpret_cast<char*>(block) + sizeof(Block);
    end_ = reinterpret_cast<char*>(block) + block_size;
    void* result = cursor_;
    cursor_ += size;
    return result;
}

void* JsonArena::allocate_medium_or_large(std::size_t bytes) {
    if (bytes <= kMediumLimit) {
        const int c = medium_class(bytes);
        if (FreePiece* piece = medium_free_[c]) {
            medium_free_[c] = piece->next;
            return piece;
        }
        const std::size_t size = std::size_t{1024} << c;
        if (size <= static_cast<std::size_t>(end_ - cursor_)) {
            void* block = cursor_;
            cursor_ += size;
            return block;
        }
        return allocate_from_new_block(size);
    }
    auto* piece = static_cast<Large*>(std::malloc(sizeof(Large) + bytes));
    if (!piece) throw std::bad_alloc();
    piece->prev = nullptr;
    piece->next = large_;
    piece->size = bytes;
    if (large_) large_->prev = piece;
    large_ = piece;
    return piece + 1;
}

void JsonArena::deallocate(void* block, std::size_t bytes) noexcept {
    if (!block) return;
    if (bytes <= kSmallLimit) {
        const std::size_t size = bytes == 0 ? kGrain : (bytes + kGrain - 1) & ~(kGrain - 1);
        auto* piece = static_cast<FreePiece*>(block);
        piece->next = free_[size / kGrain];
        free_[size / kGrain] = piece;
        return;
    }
    if (bytes <= kMediumLimit) {
        const int c = medium_class(bytes);
        auto* piece = static_cast<FreePiece*>(block);
        piece->next = medium_free_[c];
        medium_free_[c] = piece;
        return;
    }
    Large* piece = static_cast<Large*>(block) - 1;
    if (piece->prev) {
        piece->prev->next = piece->next;
    } else {
        large_ = piece->next;
    }
    if (piece->next) piece->next->prev = piece->prev;
    std::free(piece);
}

void JsonArena::release_all() noexcept {
    while (large_) {
        Large* next = large_->next;
        std::free(large_);
        large_ = next;
    }
    if (blocks_) {
        // Oldest (smallest) first, so that the cache keeps the blocks a next tree starts with.
        Block* oldest = nullptr;
        while (blocks_) {
            Block* next = blocks_->next;
            blocks_->next = oldest;
            oldest = blocks_;
            blocks_ = next;
        }
        Block* unmap = nullptr;
        {
            BlockCache& c = cache();
            std::lock_guard<std::mutex> lock(c.mutex);
            while (oldest) {
                Block* next = oldest->next;
                if (c.bytes + oldest->size <= c.limit) {
                    void*& list = c.lists[block_class(oldest->size)];
                    next_of(oldest) = list;
                    list = oldest;
                    c.bytes += oldest->size;
                } else {
                    oldest->next = unmap;
                    unmap = oldest;
                }
                oldest = next;
            }
        }
        while (unmap) {
            Block* next = unmap->next;
            unmap_block(unmap, unmap->size);
            unmap = next;
        }
    }
    block_bytes_ = 0;
    cursor_ = nullptr;
    end_ = nullptr;
    std::fill(std::begin(free_), std::end(free_), nullptr);
    std::fill(std::begin(medium_free_), std::end(medium_free_), nullptr);
}

}  // namespace quarvel
