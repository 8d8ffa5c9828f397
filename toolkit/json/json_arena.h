#pragma once
// The memory of one JSON document. Node records, tables and texts are cut from blocks by moving
// a pointer, so building a tree costs little and freeing it (or parsing into it again) drops
// whole blocks at once. Blocks start at 64 KB and grow with the tree (up to 2 MB), so a large
// answer takes few of them; they come from the process's block pool and go back to it when the
// tree goes (JsonBlockPool: kept for the next trees while answers come, given back to the
// system once unused a short while); a block new to the process is made ready to be written a
// stretch at a time, in one call to the system each. Pieces freed one by one (a removed member, a
// replaced value) go to free lists by size and are reused; pieces above a size limit are heap
// blocks of their own. One thread at a time per arena, like the tree itself.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "toolkit/json/json_block_pool.h"

namespace quarvel {

struct JsonNodeRecord;

#if defined(QUARVEL_JSON_ADDRESS_SANITIZER)
#define QUARVEL_JSON_PLAIN_HEAP 1
#endif

class JsonArena {
  public:
    // Throws std::bad_alloc when there is no memory for it, or kMostArenas are alive.
    JsonArena();
    JsonArena(const JsonArena&) = delete;
    JsonArena& operator=(const JsonArena&) = delete;
    ~JsonArena();

    // 8-byte aligned memory of at least `bytes`; throws std::bad_alloc when there is none.
    void* allocate(std::size_t bytes) {
        if (bytes <= kSmallLimit) {
            const std::size_t size = bytes == 0 ? kGrain : (bytes + kGrain - 1) & ~(kGrain - 1);
            if (FreePiece* piece = free_[size / kGrain]) {
                free_[size / kGrain] = piece->next;
                return piece;
            }
            if (size <= static_cast<std::size_t>(end_ - cursor_)) {
                void* block = cursor_;
                cursor_ += size;
                return block;
            }
            return allocate_from_new_block(size);
        }
        return allocate_medium_or_large(bytes);
    }
    // Gives back memory from allocate; `bytes` must be the size asked for (or less, down to the
    // same size class).
    void deallocate(void* block, std::size_t bytes) noexcept;
    // Drops every allocation at once.
    void release_all() noexcept;

    // The document root that owns this arena, if any (see json_new_root).
    JsonNodeRecord* owner_root = nullptr;

    // Every live arena has a number of its own (never 0), which the nodes in it keep in place
    // of a pointer to it; numbers of freed arenas are given again.
    std::uint16_t id() const { return id_; }
    // The live arena of a number, nullptr for 0.
    static JsonArena* from_id(std::uint16_t id) noexcept {
        if (id == 0) return nullptr;
        return registry_[id >> kRegistryBits].load(std::memory_order_acquire)[id & kRegistryMask];
    }
    static constexpr std::uint32_t kMostArenas = 0xFFFF;

    // Size of the first blocks pieces are cut from, and of the largest.
    static constexpr std::size_t kBlockSize = JsonBlockPool::kSmallestBlock;
    static constexpr std::size_t kLargestBlock = JsonBlockPool::kLargestBlock;

  private:
    // The registry of live arenas: tables of 256 made as they are needed.
    static constexpr int kRegistryBits = 8;
    static constexpr std::uint32_t kRegistryMask = (1u << kRegistryBits) - 1;
    static std::atomic<JsonArena**> registry_[(kMostArenas >> kRegistryBits) + 1];

    struct FreePiece {
        FreePiece* next;
    };
    struct Block {
        Block* next;
        std::size_t size;
    };
    struct Large {
        Large* prev;
        Large* next;
        std::size_t size;
        std::size_t pad;
    };

    static constexpr std::size_t kGrain = 8;
#if defined(QUARVEL_JSON_PLAIN_HEAP)
    // Under the address sanitizer every piece is a heap block of its own, so that a use after
    // free or a write past the end is caught.
    static constexpr std::size_t kSmallLimit = 0;
    static constexpr std::size_t kMediumLimit = 0;
#else
    // Up to kSmallLimit bytes pieces are sized in steps of kGrain; up to kMediumLimit in powers
    // of two; larger ones are heap blocks.
    static constexpr std::size_t kSmallLimit = 512;
    static constexpr std::size_t kMediumLimit = 8 * 1024;
#endif
    static constexpr int kMediumClasses = 4;  // 1, 2, 4 and 8 KB

  public:
    // Pieces up to this size are kept in exact sizes (steps of 8 bytes): any 8-aligned part of
    // such a piece may be given back on its own, as a piece of its size.
    static constexpr std::size_t kExactSizes = kSmallLimit;

  private:
    void* allocate_from_new_block(std::size_t size);
    // Makes the next stretch of a fresh block ready to be written (see JsonBlockPool::prepare).
    void prepare_more() noexcept;
    static constexpr std::size_t kPrepareStep = 512 * 1024;
    void* allocate_medium_or_large(std::size_t bytes);
    static int medium_class(std::size_t bytes);

    std::uint16_t id_ = 0;
    char* cursor_ = nullptr;
    char* end_ = nullptr;        // the end of the current block's part ready to be written
    char* block_end_ = nullptr;  // the end of the current block
    Block* blocks_ = nullptr;
    std::size_t block_bytes_ = 0;  // the size of every block held
    Large* large_ = nullptr;
    FreePiece* free_[kSmallLimit / kGrain + 1] = {};
    FreePiece* medium_free_[kMediumClasses] = {};
};

}  // namespace quarvel
