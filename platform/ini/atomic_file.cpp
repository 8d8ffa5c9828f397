#include "platform/ini/atomic_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

constexpr std::size_t kTemporarySuffix = 6;  // mkstemp's XXXXXX

std::string temporary_prefix(const std::filesystem::path& path) {
    std::string prefix = ".";
    prefix += path.filename().string();
    prefix += '.';
    return prefix;
}

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A temporary of `path` made by mkstemp beside it, held locked by this writer from the start:
// a cleaner at another program's start never removes a file a writer still works on. -1 on
// failure.
int open_locked_temporary(const std::filesystem::path& dir, const std::filesystem::path& path,
                          std::string& name) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        name = (dir / (temporary_prefix(path) + std::string(kTemporarySuffix, 'X'))).string();
        int fd = ::mkstemp(name.data());
        if (fd < 0) return -1;
        // Locks that the file system does not keep hold nothing back: write anyway.
        if (::flock(fd, LOCK_EX) != 0 && errno != ENOLCK && errno != EOPNOTSUPP &&
            errno != EINVAL) {
            const int why = errno;
            ::close(fd);
            ::unlink(name.c_str());
            errno = why;
            return -1;
        }
        // A cleaner may have taken it in the moment between its making and the lock.
        struct stat made {};
        if (::fstat(fd, &made) == 0 && made.st_nlink > 0) return fd;
        ::close(fd);
    }
    return -1;
}

}  // namespace

std::vector<std::string> remove_stale_temporaries(const std::filesystem::path& path) {
    std::vector<std::string> removed;
    if (path.empty() || path.filename().empty()) return removed;
    std::filesystem::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    const std::string prefix = temporary_prefix(path);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kTemporarySuffix || !name.starts_with(prefix)) continue;
        const std::string_view suffix = std::string_view(name).substr(prefix.size());
        if (!std::all_of(suffix.begin(), suffix.end(), is_letter_or_digit)) continue;
        // Never through a link, and only plain files.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        // A writer that holds it is still at work; one that ended, however, released it.
        if (plain && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(it->path().c_str()) == 0)
            removed.push_back(name);
        ::close(fd);
    }
    return removed;
}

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

    std::string tmp;
    int fd = open_locked_temporary(dir, path, tmp);
    if (fd < 0) {
        why = errno != 0 ? errno : EIO;
        return false;
    }

    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
    // Renamed while still open, so the lock holds until the temporary's name is gone.
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        why = errno != 0 ? errno : EIO;
        ::unlink(tmp.c_str());
    }
    // The bytes are on the disk already: a failing close changes nothing of them.
    ::close(fd);
    if (!ok) return false;
    // Make the rename itself durable; a failure here leaves a complete file either way.
    int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        ::fsync(dir_fd);
        ::close(dir_fd);
    }
    return true;
}

}  // namespace quarvel
