#pragma once
// A server view that keeps what the core told it: log lines, changes by kind and sound-card
// failures.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "server/core/server_view.h"

namespace quarvel::testing {

class RecordingView : public ServerView {
  public:
    void log(std::string_view line) override { lines.emplace_back(line); }
    void changed(ServerChange what) override { ++changes[what]; }
    void sound_card_failure() override { ++sound_card_failures; }

    bool logged(std::string_view line) const {
        for (const std::string& l : lines) {
            if (l == line) return true;
        }
        return false;
    }

    std::vector<std::string> lines;
    std::map<ServerChange, int> changes;
    int sound_card_failures = 0;
};

}  // namespace quarvel::testing
