/*
 * Keeps one unbroken run of file bytes [start_, end_) in a ring buffer addressed by file position
 * modulo the ring size. take() appends incoming bytes, starts the run anew after a gap or a
 * keep_from cut, and drops the oldest bytes once the ring is at its limit. grow() enlarges the
 * ring ahead of a write while it is still under that limit, moving the held bytes to their new
 * places. copy() reads bytes back from any position the run holds.
 */
#include "platform/audio/byte_window.h"

#include <algorithm>
#include <cstring>

namespace quarvel::audio_detail {
namespace {

// A small song fits in a small ring; a long one grows it in steps up to the most.
constexpr std::size_t kFirstRingBytes = 64 * 1024;

}  // namespace

// A most of 0 becomes 1, so the ring can always hold at least one byte.
ByteWindow::ByteWindow(std::size_t most_bytes) : most_(std::max<std::size_t>(most_bytes, 1)) {}

void ByteWindow::reset(int64_t position) {
    start_ = position;
    end_ = position;
}

std::size_t ByteWindow::index(int64_t position) const {
    const auto size = static_cast<int64_t>(ring_.size());
    // Adding size before the second modulo maps negative positions into range too.
    return static_cast<std::size_t>(((position % size) + size) % size);
}

void ByteWindow::grow(std::size_t needed) {
    if (needed <= ring_.size() || ring_.size() >= most_) return;
    // Example: a 64 KiB ring that needs 70 KiB doubles to 128 KiB, capped at most_; an empty ring
    // starts at 64 KiB, or at `needed` if that is larger.
    const std::size_t size = std::min(most_, std::max({needed, ring_.size() * 2, kFirstRingBytes}));
    std::vector<char> larger(size);
    // The held run moves to its places in the larger ring.
    const std::size_t held = static_cast<std::size_t>(end_ - start_);
    const auto new_index = [&](int64_t position) {
        const auto s = static_cast<int64_t>(size);
        return static_cast<std::size_t>(((position % s) + s) % s);
    };
    for (std::size_t done = 0; done < held;) {
        const int64_t position = start_ + static_cast<int64_t>(done);
        const std::size_t from = index(position);
        const std::size_t to = new_index(position);
        // Each piece stops where either the old or the new ring wraps, because one position has a
        // different index in rings of different sizes.
        const std::size_t piece = std::min({held - done, ring_.size() - from, size - to});
        std::memcpy(larger.data() + to, ring_.data() + from, piece);
        done += piece;
    }
    ring_.swap(larger);
}

void ByteWindow::take(int64_t from, const char* data, std::size_t size, int64_t keep_from) {
    const int64_t to = from + static_cast<int64_t>(size);
    if (to <= end_) return;
    if (from > end_) reset(from);
    int64_t begin = std::max(from, end_);
    if (keep_from > begin) {
        // Everything held lies before keep_from as well.
        if (keep_from >= to) {
            reset(to);
            return;
        }
        reset(keep_from);
        begin = keep_from;
    }
    // Of a chunk longer than the whole ring only its last most_ bytes can survive, so the earlier
    // ones are never copied.
    if (to - begin > static_cast<int64_t>(most_)) {
        begin = to - static_cast<int64_t>(most_);
        reset(begin);
    }
    const auto count = static_cast<std::size_t>(to - begin);
    grow(static_cast<std::size_t>(end_ - start_) + count);
    // The oldest bytes make room when the ring is full.
    const int64_t over =
        (end_ - start_) + static_cast<int64_t>(count) - static_cast<int64_t>(ring_.size());
    // Example: most_ 100 with the ring at that size holding [0, 80), taking [60, 110): begin is
    // 80, count 30, over 10, so start_ moves to 10 and the run becomes [10, 110).
    if (over > 0) start_ += over;
    const char* source = data + (begin - from);
    for (std::size_t done = 0; done < count;) {
        const std::size_t at = index(end_);
        const std::size_t piece = std::min(count - done, ring_.size() - at);
        std::memcpy(ring_.data() + at, source + done, piece);
        done += piece;
        end_ += static_cast<int64_t>(piece);
    }
}

std::size_t ByteWindow::copy(int64_t position, char* out, std::size_t size) const {
    if (!holds(position)) return 0;
    const auto count = static_cast<std::size_t>(std::min<int64_t>(end_ - position, size));
    for (std::size_t done = 0; done < count;) {
        const std::size_t at = index(position + static_cast<int64_t>(done));
        const std::size_t piece = std::min(count - done, ring_.size() - at);
        std::memcpy(out + done, ring_.data() + at, piece);
        done += piece;
    }
    return count;
}

}  // namespace quarvel::audio_detail
