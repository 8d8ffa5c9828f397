#pragma once
// Internal: where an encoded stream's bytes come from - a file, a block of memory or a
// download that is still arriving. Positions count from the stream's start offset.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quarvel::audio_detail {

class ByteSource {
  public:
    virtual ~ByteSource() = default;

    // Up to `size` bytes at `position`; 0 at the end, -1 on failure or after cancel().
    // A download waits here until its bytes arrive.
    virtual int64_t read_at(int64_t position, char* buffer, size_t size) = 0;

    // Total size, -1 while unknown.
    virtual int64_t size() = 0;

    // The last `count` bytes of the whole source when they are at hand, else empty.
    virtual std::string tail(size_t count) = 0;

    // Waits until the first bytes are here (a download's answer has begun); false when
    // the source failed or `deadline` passed first.
    virtual bool wait_ready(std::chrono::steady_clock::time_point) { return true; }

    // Whether any byte can be read at any time; a download from a server that takes no
    // ranges only reads forward cheaply, so the decoder must not jump to its end.
    virtual bool seekable() { return true; }

    // Ends every wait for good; later reads fail.
    virtual void cancel() {}

    // Makes reads that wait right now fail; later reads wait as usual.
    virtual void abandon_waits() {}

    // Told true when a read starts waiting for data and false when it stops.
    virtual void set_wait_observer(std::function<void(bool)>) {}

    // Reads that would wait past this moment fail instead; nullopt waits as long as it takes.
    virtual void set_read_deadline(std::optional<std::chrono::steady_clock::time_point>) {}

    // The memory it holds for bytes that arrived (a download's window); 0 when it holds none.
    virtual int64_t buffered_bytes() { return 0; }
};

// Null when the file cannot be opened or the offset lies beyond its end.
std::shared_ptr<ByteSource> open_file_source(const std::string& path, int64_t offset);

// Keeps its own copy of the bytes; null when the offset lies beyond them.
std::shared_ptr<ByteSource> make_memory_source(std::string bytes, int64_t offset);

// Starts the download (http and https only); null for an address it will not fetch. It keeps
// a window of a few megabytes around where it is read, whatever the length of the answer.
std::shared_ptr<ByteSource> open_url_source(const std::string& url, int64_t offset);

// The memory the windows of every download in the process hold now, and the most one holds.
int64_t url_window_bytes();
int64_t url_window_most_bytes();

}  // namespace quarvel::audio_detail
