#pragma once
// The real server's link service on 127.0.0.1 for the chat road tests, behind a small face of
// its own: the server's and the client's headers name some of their defaults alike, so the two
// programs' cores never meet in one source file.

#include <memory>
#include <string>

#include "base/window_thread.h"

namespace quarvel::testing {

class RoadServer {
  public:
    // Starts the service with that group name and request interval.
    RoadServer(WindowPoster poster, std::string group_name, std::string interval);
    ~RoadServer();
    RoadServer(const RoadServer&) = delete;
    RoadServer& operator=(const RoadServer&) = delete;

    int port() const;
    std::string account_state() const;
    // Appends a request and sends the queue to everybody.
    void add_request(std::string song, std::string requester);
    // The operator's 踢出此人 on that nickname's row; false when nobody has it.
    bool kick(const std::string& nickname);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel::testing
