#pragma once
// The server link's count of the bytes it holds for all connections together,
// kept by every thread that adds or frees them. Frames shared by several
// connections count once, however many queues hold them.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quarvel::link_io {

class LinkMemory {
  public:
    void add(std::size_t bytes) { held_.fetch_add(static_cast<std::int64_t>(bytes)); }
    void sub(std::size_t bytes) { held_.fetch_sub(static_cast<std::int64_t>(bytes)); }
    // Bytes handed to the window thread: held, but not freed by closing a connection.
    void add_pending(std::size_t bytes) {
        add(bytes);
        pending_.fetch_add(static_cast<std::int64_t>(bytes));
    }
    void sub_pending(std::size_t bytes) {
        pending_.fetch_sub(static_cast<std::int64_t>(bytes));
        sub(bytes);
    }

    std::int64_t held() const { return held_.load(std::memory_order_relaxed); }
    std::int64_t pending() const { return pending_.load(std::memory_order_relaxed); }

  private:
    std::atomic<std::int64_t> held_{0};
    std::atomic<std::int64_t> pending_{0};
};

}  // namespace quarvel::link_io
