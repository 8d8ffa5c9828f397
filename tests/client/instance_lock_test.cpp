// One client per user: the lock file, in this process and from a second program.
#include "client/core/instance_lock.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string>

#include "tests/fakes/temp_dir.h"

extern char** environ;

namespace quarvel {
namespace {

// The first lock lives only in the inner block. Its destruction at the block's end must free the
// file, since `again` then acquires it. The "run" folder does not exist beforehand, so acquire
// creates it, and the test expects owner-only permissions on it.
TEST(InstanceLock, TheSecondHolderIsRefusedUntilTheFirstLetsGo) {
    testing::TempDir dir;
    auto path = dir.path() / "run" / "Uzjhxks.lock";
    {
        InstanceLock first;
        ASSERT_EQ(first.acquire(path), InstanceLock::Result::kAcquired);
        EXPECT_TRUE(first.held());
        // Made for the user alone.
        EXPECT_EQ(
            std::filesystem::status(path.parent_path()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
        // A second holder in the same process is refused with kHeldElsewhere and reports itself
        // not held; the process gets no pass for already owning the lock.
        InstanceLock second;
        EXPECT_EQ(second.acquire(path), InstanceLock::Result::kHeldElsewhere);
        EXPECT_FALSE(second.held());
    }
    InstanceLock again;
    EXPECT_EQ(again.acquire(path), InstanceLock::Result::kAcquired);
}

TEST(InstanceLock, ALinkInPlaceOfTheLockFileIsNotFollowed) {
    testing::TempDir dir;
    auto target = dir.path() / "elsewhere";
    testing::write_bytes(target, "precious");
    auto path = dir.path() / "Uzjhxks.lock";
    // The lock path is a symlink to an existing file. Acquire must refuse with kUnavailable and
    // keep errno ELOOP, and the target's bytes must stay "precious", so nothing was written
    // through the link.
    std::filesystem::create_symlink(target, path);
    InstanceLock lock;
    EXPECT_EQ(lock.acquire(path), InstanceLock::Result::kUnavailable);
    EXPECT_EQ(lock.error(), ELOOP) << "the reason is kept for the log";
    EXPECT_EQ(testing::read_bytes(target), "precious");
}

TEST(InstanceLock, TheUsersLockFileLivesInTheRuntimeFolder) {
    // The old value is saved so that later tests see the environment unchanged. An unset variable
    // and an empty one are both put back as unset. EXPECT_EQ does not return, so the restore runs
    // even when the check fails.
    std::string old = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    testing::TempDir dir;
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    EXPECT_EQ(default_instance_lock_path(), dir.path() / "quarvel" / "Uzjhxks.lock");
    if (old.empty()) {
        ::unsetenv("XDG_RUNTIME_DIR");
    } else {
        ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    }
}

}  // namespace
}  // namespace quarvel
