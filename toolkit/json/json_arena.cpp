#include "toolkit/json/json_arena.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

namespace quarvel {
namespace {

// Numbers of the registry that are free again, and the next never given.
struct FreeNumbers {
    FreeNumbers() {
        numbers.reserve(JsonArena::kMostArenas);
    }  // so that giving one back never fails
    std::mutex mutex;
    std::vector<std::uint16_t> numbers;
    std::uint32_t next = 1;
};

FreeNumbers& free_numbers() {
    static FreeNumbers* instance = new FreeNumbers;  // never destroyed: arenas may outlive statics
    return *instance;
}

}  // namespace

std::atomic<JsonArena**> JsonArena::registry_[(kMostArenas >> kRegistryBits) + 1] = {};

JsonArena::JsonArena() {
    FreeNumbers& f = free_numbers();
    std::lock_guard<std::mutex> lock(f.mutex);
    std::uint32_t id = 0;  // 0: none free
    if (!f.numbers.empty()) {
        id = f.numbers.back();
    } else if (f.next <= kMostArenas) {
        id = f.next;
    } else {
        throw std::bad_alloc();
    }
    std::atomic<JsonArena**>& table = registry_[id >> kRegistryBits];
    JsonArena** slots = table.load(std::memory_order_relaxed);
    if (!slots) {
        slots = new JsonArena*[std::size_t{kRegistryMask} + 1]();
        table.store(slots, std::memory_order_release);
    }
    slots[id & kRegistryMask] = this;
    if (!f.numbers.empty()) {
        f.numbers.pop_back();
    } else {
        ++f.next;
    }
    id_ = static_cast<std::uint16_t>(id);
}

JsonArena::~JsonArena() {
    release_all();
    FreeNumbers& f = free_numbers();
    std::lock_guard<std::mutex> lock(f.mutex);
    registry_[id_ >> kRegistryBits].load(std::memory_order_relaxed)[id_ & kRegistryMask] = nullptr;
    f.numbers.push_back(id_);  // room was reserved
}

int JsonArena::medium_class(std::size_t bytes) {
    int c = 0;
    while ((std::size_t{1024} << c) < bytes) ++c;
    return c;
}

void JsonArena::prepare_more() noexcept {
    const std::size_t step = std::min(static_cast<std::size_t>(block_end_ - end_), kPrepareStep);
    JsonBlockPool::prepare(end_, step);
    end_ += step;
}

void* JsonArena::allocate_from_new_block(std::size_t size) {
    // A fresh block is made ready a stretch at a time, as the tree reaches it.
    while (end_ < block_end_) {
        prepare_more();
        if (size <= static_cast<std::size_t>(end_ - cursor_)) {
            void* result = cursor_;
            cursor_ += size;
            return result;
        }
    }
    // Each block is as large as all before it together (64 KB, 64 KB, 128 KB, 256 KB, ...), up
    // to the largest size: few blocks for a large tree, little left unused in a small one.
    const std::size_t block_size =
        std::bit_floor(std::clamp(block_bytes_, kBlockSize, kLargestBlock));
    bool fresh = false;
    char* start = static_cast<char*>(JsonBlockPool::take(block_size, &fresh));
    block_end_ = start + block_size;
    end_ = fresh ? start : block_end_;
    if (fresh) prepare_more();
    auto* block = reinterpret_cast<Block*>(start);
    block->next = blocks_;
    block->size = block_size;
    blocks_ = block;
    block_bytes_ += block_size;
    cursor_ = start + sizeof(Block);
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
    while (blocks_) {
        Block* next = blocks_->next;
        JsonBlockPool::give(blocks_, blocks_->size);
        blocks_ = next;
    }
    block_bytes_ = 0;
    cursor_ = nullptr;
    end_ = nullptr;
    block_end_ = nullptr;
    std::fill(std::begin(free_), std::end(free_), nullptr);
    std::fill(std::begin(medium_free_), std::end(medium_free_), nullptr);
}

}  // namespace quarvel
