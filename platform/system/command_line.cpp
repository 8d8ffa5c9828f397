#include "platform/system/command_line.h"

#include <cstdio>
#include <string>

namespace quarvel {

std::optional<int> answer_command_line(int argc, char** argv, std::string_view usage,
                                       std::string_view version) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        std::string_view answer;
        if (arg == "--help" || arg == "-h") {
            answer = usage;
        } else if (arg == "--version") {
            answer = version;
        } else {
            continue;
        }
        std::string text(answer);
        if (text.empty() || text.back() != '\n') text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return 0;
    }
    return std::nullopt;
}

}  // namespace quarvel
