/*
 * Provides two local byte sources: a file read with pread at a fixed start offset, and a string
 * the source owns. Both map a caller's position p to byte offset + p of the data underneath and
 * clamp reads to the size taken when the source was made. Both return 0 at or past the end and -1
 * for a negative position. tail() ignores the offset and reads the last bytes of the whole file or
 * string. The two factory functions check the offset before either source is built.
 */
#include "platform/audio/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quarvel::audio_detail {
namespace {

class FileSource : public ByteSource {
  public:
    // Takes ownership of fd, which the destructor closes; the size is fixed here, so bytes
    // appended to the file later are never read.
    FileSource(int fd, int64_t offset, int64_t size) : fd_(fd), offset_(offset), size_(size) {}
    ~FileSource() override { ::close(fd_); }

    int64_t read_at(int64_t position, char* buffer, size_t size) override {
        if (position < 0) return -1;
        if (position >= size_) return 0;
        const auto wanted = static_cast<size_t>(std::min<int64_t>(size_ - position, size));
        for (;;) {
            // pread leaves the descriptor's file position alone, so reads at different positions
            // share no seek state; a read interrupted by a signal is retried, and any other error
            // gives -1.
            const ssize_t got = ::pread(fd_, buffer, wanted, offset_ + position);
            if (got >= 0) return got;
            if (errno != EINTR) return -1;
        }
    }

    int64_t size() override { return size_; }

    std::string tail(size_t count) override {
        // The tail of the whole file: a start offset does not cut off its end tag.
        const int64_t whole = offset_ + size_;
        if (static_cast<int64_t>(count) > whole) return {};
        std::string bytes(count, '\0');
        const ssize_t got = ::pread(fd_, bytes.data(), count, whole - static_cast<int64_t>(count));
        // A short or failed read yields an empty string rather than part of the tail.
        if (got != static_cast<ssize_t>(count)) return {};
        return bytes;
    }

  private:
    int fd_;
    int64_t offset_;
    int64_t size_;
};

class MemorySource : public ByteSource {
  public:
    MemorySource(std::string bytes, int64_t offset) : bytes_(std::move(bytes)), offset_(offset) {}

    int64_t read_at(int64_t position, char* buffer, size_t size) override {
        const int64_t available = static_cast<int64_t>(bytes_.size()) - offset_;
        if (position < 0) return -1;
        if (position >= available) return 0;
        // Example: 10 bytes with offset 4 leave 6 available; read_at(5, buf, 8) copies 1 byte, the
        // one at index 9.
        const auto count = static_cast<size_t>(std::min<int64_t>(available - position, size));
        std::memcpy(buffer, bytes_.data() + offset_ + position, count);
        return static_cast<int64_t>(count);
    }

    int64_t size() override { return static_cast<int64_t>(bytes_.size()) - offset_; }

    std::string tail(size_t count) override {
        if (count > bytes_.size()) return {};
        return bytes_.substr(bytes_.size() - count);
    }

  private:
    std::string bytes_;
    int64_t offset_;
};

}  // namespace

std::shared_ptr<ByteSource> open_file_source(const std::string& path, int64_t offset) {
    if (offset < 0) return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info {};
    // Only regular files pass; an offset equal to the file size is allowed and gives an empty
    // source.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || offset > info.st_size) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<FileSource>(fd, offset, info.st_size - offset);
}

std::shared_ptr<ByteSource> make_memory_source(std::string bytes, int64_t offset) {
    if (offset < 0 || offset > static_cast<int64_t>(bytes.size())) return nullptr;
    return std::make_shared<MemorySource>(std::move(bytes), offset);
}

}  // namespace quarvel::audio_detail
