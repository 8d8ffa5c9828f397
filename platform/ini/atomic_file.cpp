#include "platform/ini/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quarvel {

namespace {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& path, std::string_view bytes,
                           unsigned new_mode, int* error) {
    int ignored = 0;
    int& why = error ? *error : ignored;
    why = 0;
    if (path.empty()) {
        why = ENOENT;
        return false;
    }
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";

    mode_t mode = static_cast<mode_t>(new_mode & 07777);
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            why = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        mode = existing.st_mode & 07777;
    }

    std::string name = ".";
    name += path.filename().string();
    name += ".XXXXXX";
    std::string tmp = (dir / name).string();
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        why = errno;
        return false;
    }

    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    if (!ok) why = errno;
    if (::close(fd) != 0 && ok) {
        why = errno;
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        why = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here leaves a complete file either way.
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

}  // namespace quarvel
