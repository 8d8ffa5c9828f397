#pragma once
// The number of files the process may hold open. The soft limit many systems start a program
// with (1024) is far below what a server with hundreds of listeners needs beside its window,
// threads and files; each program raises it to the hard limit at start.

#include <cstddef>

namespace quarvel {

// Raises the soft open-file limit as far as the hard limit (and the system's own ceiling)
// allow, and returns the soft limit now in force (0 when it cannot be read).
std::size_t raise_open_file_limit();

}  // namespace quarvel
