/*
 * Splits the emoticon data file into seven set texts and pulls each set's web addresses out of its
 * marked entries. read_emoticon_sets reads at most 1 MiB and passes the text to
 * parse_emoticon_sets; emoticon_urls runs on one set's text.
 */
#include "client/core/chat/emoticon_sets.h"

#include <fstream>

#include "client/core/chat/text_markers.h"

namespace quarvel {

namespace {

constexpr std::string_view kSetHeader = "==";
constexpr std::size_t kMaxFileBytes = 1024 * 1024;

bool web_address(std::string_view url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

EmoticonSetTexts parse_emoticon_sets(std::string_view file_text) {
    EmoticonSetTexts sets;
    int current = -1;
    std::size_t at = 0;
    // The <= lets a file ending in a newline finish on an empty last piece, which ends the loop
    // after it is handled.
    while (at <= file_text.size()) {
        std::size_t end = file_text.find('\n', at);
        if (end == std::string_view::npos) end = file_text.size();
        std::string_view line = file_text.substr(at, end - at);
        at = end + 1;
        // Read in binary mode, so CR LF line ends leave a CR to strip here.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.rfind(kSetHeader, 0) == 0) {
            // "== 3 小老虎": the number picks the set.
            std::string_view rest = line.substr(kSetHeader.size());
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            int number = 0;
            std::size_t i = 0;
            // At most three digits: "==3" and "== 3 name" both pick set 3.
            while (i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9')
                number = number * 10 + (rest[i++] - '0');
            // A number outside 1..7, or none, sets current to -1, so lines up to the next valid
            // header are dropped.
            current = i > 0 && number >= 1 && number <= kEmoticonSetCount ? number - 1 : -1;
            continue;
        }
        if (current < 0 || (!line.empty() && line.front() == '#')) continue;
        // Empty lines are kept, and each line gets CR LF.
        sets[static_cast<std::size_t>(current)].append(line).append("\r\n");
        if (end == file_text.size()) break;
    }
    return sets;
}

EmoticonSetTexts read_emoticon_sets(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string text(kMaxFileBytes, '\0');
    // Anything past the first 1 MiB is not read.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parse_emoticon_sets(text);
}

std::vector<std::string> emoticon_urls(std::string_view set_text) {
    std::vector<std::string> found;
    cut_all_between_markers(set_text, kEmoticonStart, kEmoticonEnd, found);
    std::vector<std::string> urls;
    for (std::string& url : found) {
        // The prefix check is case-sensitive.
        if (web_address(url)) urls.push_back(std::move(url));
    }
    return urls;
}

}  // namespace quarvel
