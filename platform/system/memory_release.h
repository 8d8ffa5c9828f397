#pragma once
// Large buffers (a picture on its way through, a song's stream, a long answer of the music
// service) go back to the system as soon as they are freed. By default the C library raises its
// threshold for giving a block its own mapping each time such a block is freed, after which
// blocks of that size stay in the heap of the thread that freed them: a burst of pictures then
// leaves its megabytes resident for good.

namespace quarvel {

// Fixes the threshold at 1 MiB: every block that large is mapped on its own and unmapped when
// freed. Called once at start, before the threads.
void release_large_blocks_at_once();

}  // namespace quarvel
