#pragma once
// Load on the machine: the benchmark's own busy threads, and the load average it reports.

#include <atomic>
#include <thread>
#include <vector>

namespace quarvel::heard_offset {

// Busy threads that keep the processors loaded while they live.
class Load {
  public:
    explicit Load(int threads);
    ~Load();

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The machine's load average over the last minute.
double load_average();

}  // namespace quarvel::heard_offset
