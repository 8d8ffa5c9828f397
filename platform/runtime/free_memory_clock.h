#pragma once
// Hands back what the heaps hold free every kFreeMemoryPeriodMs for as long as it lives: once a
// burst of large buffers is over, its pages go back to the system. A clock of the window thread,
// so it is made once the application is.

#include "platform/runtime/clock.h"
#include "platform/system/memory_release.h"

namespace quarvel::runtime {

class FreeMemoryClock {
  public:
    FreeMemoryClock() {
        clock_.set_handler(give_back_free_memory);
        clock_.set_period(kFreeMemoryPeriodMs);
    }

  private:
    Clock clock_;
};

}  // namespace quarvel::runtime
