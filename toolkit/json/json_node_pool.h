#pragma once
// Fixed-size block pools for the JSON tree's records. A parsed answer makes hundreds of
// thousands of small records; taking them from per-thread free lists instead of the general
// heap roughly halves parse and free times. Blocks freed on one thread are reused by that
// thread; a thread's free blocks pass to a shared list when it ends. Sanitizer builds use the
// plain heap so that use-after-free is still caught.

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace quarvel::json_detail {

#if defined(__SANITIZE_ADDRESS__)
#define QUARVEL_JSON_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARVEL_JSON_PLAIN_HEAP 1
#endif
#endif

void* pool_allocate(std::size_t size);
void pool_free(void* block, std::size_t size) noexcept;

// A standard allocator over the pools, for the tree's small texts and tables.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(pool_allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { pool_free(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const PoolAllocator<U>&) const {
        return true;
    }
};

// Gives a class pooled operator new and delete for its own size.
template <typename T>
struct Pooled {
    static void* operator new(std::size_t size) { return pool_allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { pool_free(block, size); }
};

}  // namespace quarvel::json_detail

namespace quarvel {

// Texts and node tables inside a tree.
using JsonText =
    std::basic_string<char16_t, std::char_traits<char16_t>, json_detail::PoolAllocator<char16_t>>;
struct JsonNodeRecord;
using JsonNodeList = std::vector<JsonNodeRecord*, json_detail::PoolAllocator<JsonNodeRecord*>>;

}  // namespace quarvel
