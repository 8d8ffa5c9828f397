#pragma once
// Why a system call failed, in the words the server's log and messages use.

#include <string>

namespace quarvel {

// The cause of a failed system call, as its errno said at the failure; 0 when nothing said
// (a short write, a random source that failed) gives "原因不明".
std::string system_reason(int error);

}  // namespace quarvel
