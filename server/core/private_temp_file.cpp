#include "server/core/private_temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace quarvel {

PrivateTempFile::~PrivateTempFile() {
    remove();
}

PrivateTempFile::PrivateTempFile(PrivateTempFile&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
}

PrivateTempFile& PrivateTempFile::operator=(PrivateTempFile&& other) noexcept {
    if (this != &other) {
        remove();
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

PrivateTempFile PrivateTempFile::create(const std::filesystem::path& folder,
                                        std::string_view prefix, std::string_view suffix,
                                        std::string_view bytes) {
    PrivateTempFile file;
    std::error_code ec;
    const std::filesystem::path where =
        folder.empty() ? std::filesystem::temp_directory_path(ec) : folder;
    if (ec || where.empty()) return file;

    std::string name = (where / (std::string(prefix) + "XXXXXX")).string() + std::string(suffix);
    // mkostemps opens with O_EXCL and mode 0600: a name someone else made, or a link planted
    // there, makes it pick another name instead of writing through it.
    const int fd = ::mkostemps(name.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) return file;
    file.path_ = name;

    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    const bool closed = ::close(fd) == 0;
    if (written != bytes.size() || !closed) file.remove();
    return file;
}

void PrivateTempFile::remove() {
    if (path_.empty()) return;
    ::unlink(path_.c_str());
    path_.clear();
}

}  // namespace quarvel
