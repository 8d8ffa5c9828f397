#include "platform/system/memory_release.h"

#include <malloc.h>

namespace quarvel {

void release_large_blocks_at_once() {
    // Setting it at all stops the C library from moving it.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

}  // namespace quarvel
