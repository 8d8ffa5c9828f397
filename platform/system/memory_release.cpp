#include "platform/system/memory_release.h"

#include <malloc.h>

namespace quarvel {

void set_heap_thresholds() {
    // Setting either at all stops the C library from moving them.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeTopBytes);
}

void give_back_free_memory() {
    malloc_trim(0);
}

}  // namespace quarvel
