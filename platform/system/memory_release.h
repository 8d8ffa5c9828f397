#pragma once
// How freed memory goes back to the system. The C library's own policy raises its thresholds
// each time a large block is freed, after which a burst of pictures on their way through leaves
// its megabytes in the heaps for good. Fixing the thresholds low instead (every block over 1 MiB
// mapped on its own) gives memory back at every free but makes each large buffer fault its pages
// in afresh: a music answer's text and its wide copy then cost the next answer more than its
// parse. So: blocks from 4 MiB (the largest answers, a picture's message) have mappings of their
// own; smaller ones reuse the heaps' pages answer after answer; and what the heaps hold free goes
// back every little while, once a burst is over.

namespace quarvel {

// Blocks of this size or more are mapped on their own and unmapped when freed.
inline constexpr int kOwnMappingBytes = 4 * 1024 * 1024;
// A heap gives back the free memory at its top beyond this at once.
inline constexpr int kKeptFreeTopBytes = 4 * 1024 * 1024;
// How often a program hands back what its heaps hold free.
inline constexpr int kFreeMemoryPeriodMs = 2000;

// Sets the thresholds above. Called once at start, before the threads.
void set_heap_thresholds();

// Hands back to the system the pages the heaps (every thread's) hold free. Cheap when there is
// little to give back; a program calls it every kFreeMemoryPeriodMs.
void give_back_free_memory();

}  // namespace quarvel
