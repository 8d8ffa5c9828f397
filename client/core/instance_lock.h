#pragma once
// One client per user: a non-blocking exclusive lock on a lock file, taken in one step and
// held for the life of the process. The kernel releases it when the process ends, also after
// a crash, so a stale lock never keeps the next start out.

#include <filesystem>
#include <string_view>

namespace quarvel {

inline constexpr std::string_view kInstanceLockName = "Uzjhxks.lock";

class InstanceLock {
  public:
    enum class Result {
        kAcquired,       // this process holds the lock now
        kHeldElsewhere,  // another client holds it
        kUnavailable,    // the lock file cannot be opened: nothing to decide with
    };

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Creates the file (and its folder, for the user alone) when missing and tries the lock
    // without waiting. The lock file is never followed through a symbolic link.
    Result acquire(const std::filesystem::path& path);
    bool held() const { return fd_ >= 0; }
    // Why the last acquire found the lock kUnavailable: the system's error number.
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

// The user's lock file: in $XDG_RUNTIME_DIR/quarvel, else in ~/.cache/quarvel.
std::filesystem::path default_instance_lock_path();

}  // namespace quarvel
