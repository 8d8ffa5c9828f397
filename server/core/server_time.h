#pragma once
// The times the server's cores read, behind one small interface so tests can set them: the
// steady time a listener's request interval is measured on, and the time of day timed tasks
// fire at.

#include <chrono>

namespace quarvel {

class ServerTime {
  public:
    virtual ~ServerTime() = default;
    virtual std::chrono::steady_clock::time_point steady_now() const {
        return std::chrono::steady_clock::now();
    }
    virtual std::chrono::system_clock::time_point wall_now() const {
        return std::chrono::system_clock::now();
    }
};

// The system's own clocks.
inline const ServerTime& system_server_time() {
    static const ServerTime time;
    return time;
}

}  // namespace quarvel
