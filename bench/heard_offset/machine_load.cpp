/*
 * Keeps the processors busy with worker threads that run until the Load is destroyed, and reads
 * the one-minute load average from /proc/loadavg.
 */
#include "bench/heard_offset/machine_load.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

namespace quarvel::heard_offset {

Load::Load(int threads) {
    for (int i = 0; i < threads; ++i) {
        // Each thread has its own 4 MiB buffer and stops once the destructor sets stop_ and joins
        // it.
        threads_.emplace_back([this, i] {
            // Arithmetic and a walk over a few megabytes, so caches and memory are busy too.
            std::vector<std::uint64_t> memory(std::size_t{1} << 19, static_cast<std::uint64_t>(i));
            std::uint64_t x = 88172645463325252ull + static_cast<std::uint64_t>(i);
            std::size_t at = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                for (int k = 0; k < 4096; ++k) {
                    x ^= x << 13;
                    x ^= x >> 7;
                    x ^= x << 17;
                    // The vector's size, 2^19, is a power of two, so the mask keeps at in
                    // 0..524287.
                    at = (at + (x & 0xfff)) & (memory.size() - 1);
                    memory[at] += x;
                }
            }
        });
    }
}

Load::~Load() {
    stop_.store(true);
    for (std::thread& t : threads_) t.join();
}

double load_average() {
    std::ifstream in("/proc/loadavg");
    double one = -1;
    in >> one;
    // Stays -1 when /proc/loadavg cannot be opened.
    return one;
}

}  // namespace quarvel::heard_offset
