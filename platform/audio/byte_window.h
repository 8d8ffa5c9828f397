#pragma once
// Internal: the bytes of a download kept around the place the decoder reads - one unbroken run
// [start, end) of the file in a ring of at most a fixed size. A song that never ends, or one far
// longer than any song, costs no more memory than this ring; what lies outside it is fetched again.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarvel::audio_detail {

class ByteWindow {
  public:
    // The ring grows as bytes come, up to `most_bytes`.
    explicit ByteWindow(std::size_t most_bytes);

    int64_t start() const { return start_; }
    int64_t end() const { return end_; }
    bool holds(int64_t position) const { return position >= start_ && position < end_; }

    // Lets go of every byte; the next run begins at `position`.
    void reset(int64_t position);

    // Takes the bytes [from, from + size) of the file. Those before end() are held already (or
    // were let go of) and are skipped; after a gap the run begins anew at `from`. Bytes before
    // `keep_from` are not kept at all. When the ring is full the oldest bytes make room.
    void take(int64_t from, const char* data, std::size_t size, int64_t keep_from);

    // Copies up to `size` bytes from `position`, which it holds; how many it copied.
    std::size_t copy(int64_t position, char* out, std::size_t size) const;

    // The memory the ring takes.
    std::size_t allocated() const { return ring_.size(); }
    std::size_t most() const { return most_; }

  private:
    std::size_t index(int64_t position) const;
    // Makes the ring large enough for `needed` bytes where it can.
    void grow(std::size_t needed);

    std::size_t most_;
    std::vector<char> ring_;
    int64_t start_ = 0;
    int64_t end_ = 0;
};

}  // namespace quarvel::audio_detail
