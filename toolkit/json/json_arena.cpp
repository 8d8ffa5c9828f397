#include "toolkit/json/json_arena.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>

namespace quarvel {
namespace {

// Blocks dropped by arenas, kept for the next ones (up to kCachedBlocks, 32 MB): a document
// parsed again and again, or one after another, then reuses memory already in place instead
// of faulting fresh pages in each time.
constexpr std::size_t kCachedBlocks = 512;

struct BlockCache {
    std::mutex mutex;
    void* blocks[kCachedBlocks];
    std::size_t count = 0;
};

BlockCache& cache() {
    static BlockCache* instance = new BlockCache;  // never destroyed: arenas may outlive statics
    return *instance;
}

void* take_block() {
    {
        BlockCache& c = cache();
        std::lock_guard<std::mutex> lock(c.mutex);
        if (c.count > 0) return c.blocks[--c.count];
    }
    void* block = std::malloc(JsonArena::kBlockSize);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void JsonArena::release_cached_blocks() noexcept {
    BlockCache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    while (c.count > 0) std::free(c.blocks[--c.count]);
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
    auto* block = static_cast<Block*>(take_block());
    block->next = blocks_;
    blocks_ = block;
    cursor_ = reinterpret_cast<char*>(block) + sizeof(Block);
    end_ = reinterpret_cast<char*>(block) + kBlockSize;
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
        BlockCache& c = cache();
        std::lock_guard<std::mutex> lock(c.mutex);
        while (blocks_) {
            Block* next = blocks_->next;
            if (c.count < kCachedBlocks) {
                c.blocks[c.count++] = blocks_;
            } else {
                std::free(blocks_);
            }
            blocks_ = next;
        }
    }
    cursor_ = nullptr;
    end_ = nullptr;
    std::fill(std::begin(free_), std::end(free_), nullptr);
    std::fill(std::begin(medium_free_), std::end(medium_free_), nullptr);
}

}  // namespace quarvel
