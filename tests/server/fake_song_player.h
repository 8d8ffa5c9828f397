/*
 * Stands in for SongPlayer with an in-memory map from stream number to state, position and length.
 * Stream numbers come from a counter that starts at 1 and is never reset, not even by free(). The
 * overrides change those entries and append to the public counters and logs, while the scripting
 * methods let a test set an entry directly. A call on a number that is not in the map returns
 * false, -1 or stopped instead of failing. The public counters and vectors are written under the
 * lock but guarded by nothing when read, so a test reads them once the workers are done.
 */
#pragma once
// A scripted player for playback's tests: streams are numbers, a played stream reports
// "playing" until the test says otherwise, and positions, lengths and states are whatever the
// test sets. Streams are made on playback's worker, so every call takes the lock.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/song_player.h"

namespace quarvel::testing {

class FakeSongPlayer : public SongPlayer {
  public:
    // 16-bit stereo at 44.1 kHz.
    static constexpr std::int64_t kBytesPerSecond = 176400;

    bool init() override {
        std::lock_guard lock(mutex_);
        ++inits;
        return init_ok;
    }
    void free() override {
        std::lock_guard lock(mutex_);
        ++frees;
        streams_.clear();
    }
    Stream create_stream(const std::string& url) override {
        std::lock_guard lock(mutex_);
        created_urls.push_back(url);
        // An empty url is still recorded in created_urls but makes no stream: 0 comes back and
        // next_ is left as it was.
        if (url.empty()) return 0;
        const Stream s = next_++;
        // A new stream starts stopped at position 0 with the default_length of this moment, so
        // changing default_length later leaves existing streams alone.
        streams_[s] = Entry{};
        streams_[s].length = default_length;
        return s;
    }
    void free_stream(Stream stream) override {
        std::lock_guard lock(mutex_);
        // Only a live stream is logged in freed, so freeing twice or freeing 0 adds nothing.
        if (streams_.erase(stream) != 0) freed.push_back(stream);
    }
    bool play(Stream stream, bool restart) override {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(stream);
        if (it == streams_.end()) return false;
        it->second.state = StreamState::playing;
        // Without restart the stored position is kept, so a stream paused at 5 s plays on from 5
        // s.
        if (restart) it->second.position = 0;
        played.push_back({stream, restart});
        return true;
    }
    bool pause(Stream stream) override {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(stream);
        // Pausing a stream that is not playing fails and is not counted in pauses.
        if (it == streams_.end() || it->second.state != StreamState::playing) return false;
        it->second.state = StreamState::paused;
        ++pauses;
        return true;
    }
    bool stop(Stream stream) override {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(stream);
        if (it == streams_.end()) return false;
        it->second.state = StreamState::stopped;
        ++stops;
        return true;
    }
    StreamState state(Stream stream) override {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(stream);
        // A freed or unknown stream reads as stopped, just like one stopped on purpose.
        return it == streams_.end() ? StreamState::stopped : it->second.state;
    }
    std::int64_t position(Stream stream) override {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(stream);
        return it == streams_.end() ? -1 : it->second.position;
    }
    std::int64_t length(Stream stream) override {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(stream);
        return it == streams_.end() ? -1 : it->second.length;
    }
    bool set_position(Stream stream, std::int64_t position) override {
        std::lock_guard lock(mutex_);
        auto it = streams_.find(stream);
        // A negative position is refused and not logged in seeks; a position past the length is
        // taken as it is.
        if (it == streams_.end() || position < 0) return false;
        it->second.position = position;
        seeks.push_back(position);
        return true;
    }
    double bytes_to_seconds(Stream stream, std::int64_t bytes) override {
        std::lock_guard lock(mutex_);
        if (streams_.find(stream) == streams_.end()) return -1;
        // Example: 441000 bytes / 176400 = 2.5 seconds.
        return static_cast<double>(bytes) / kBytesPerSecond;
    }

    // ---- Scripting ----
    void set_state(Stream stream, StreamState state) {
        std::lock_guard lock(mutex_);
        if (auto it = streams_.find(stream); it != streams_.end()) it->second.state = state;
    }
    // The cast truncates toward zero, so 1.5 s becomes 264600 bytes.
    void set_position_seconds(Stream stream, double seconds) {
        std::lock_guard lock(mutex_);
        if (auto it = streams_.find(stream); it != streams_.end())
            it->second.position = static_cast<std::int64_t>(seconds * kBytesPerSecond);
    }
    void set_length(Stream stream, std::int64_t length) {
        std::lock_guard lock(mutex_);
        if (auto it = streams_.find(stream); it != streams_.end()) it->second.length = length;
    }
    bool alive(Stream stream) {
        std::lock_guard lock(mutex_);
        return streams_.count(stream) != 0;
    }
    int live_streams() {
        std::lock_guard lock(mutex_);
        return static_cast<int>(streams_.size());
    }
    std::vector<std::string> urls() {
        std::lock_guard lock(mutex_);
        return created_urls;
    }

    struct Play {
        Stream stream;
        bool restart;
    };

    // What happened (read on the test's thread once the workers are done).
    bool init_ok = true;
    int inits = 0;
    int frees = 0;
    int pauses = 0;
    int stops = 0;
    // 200 seconds of audio, 35280000 bytes.
    std::int64_t default_length = 200 * kBytesPerSecond;
    std::vector<std::string> created_urls;
    std::vector<Stream> freed;
    std::vector<Play> played;
    std::vector<std::int64_t> seeks;

  private:
    struct Entry {
        StreamState state = StreamState::stopped;
        std::int64_t position = 0;
        std::int64_t length = 0;
    };
    std::mutex mutex_;
    std::map<Stream, Entry> streams_;
    // Numbering starts at 1, so 0 is never a live stream and serves as the failed-create value.
    Stream next_ = 1;
};

}  // namespace quarvel::testing
