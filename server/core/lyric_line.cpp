#include "server/core/lyric_line.h"

#include <algorithm>

#include "toolkit/http/header_text.h"

namespace quarvel {

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool matches_at(std::string_view text, std::size_t at, std::string_view marker, bool ignore_case) {
    if (at + marker.size() > text.size()) return false;
    for (std::size_t i = 0; i < marker.size(); ++i) {
        const char a = text[at + i];
        const char b = marker[i];
        if (ignore_case ? fold(a) != fold(b) : a != b) return false;
    }
    return true;
}

}  // namespace

std::string text_after_marker(std::string_view text, std::string_view marker, int start,
                              bool ignore_case) {
    if (marker.empty() || marker.size() > text.size()) return {};
    const long long length = static_cast<long long>(text.size());
    const long long last_begin = length - static_cast<long long>(marker.size());
    std::size_t hit = std::string_view::npos;
    if (start >= 0) {
        // Occurrences that begin at character length - start + 1 or before, the latest first.
        long long from = std::min(last_begin, length - start);
        for (long long at = from; at >= 0; --at) {
            if (matches_at(text, static_cast<std::size_t>(at), marker, ignore_case)) {
                hit = static_cast<std::size_t>(at);
                break;
            }
        }
    } else {
        for (long long at = -static_cast<long long>(start) - 1; at <= last_begin; ++at) {
            if (matches_at(text, static_cast<std::size_t>(at), marker, ignore_case)) {
                hit = static_cast<std::size_t>(at);
                break;
            }
        }
    }
    if (hit == std::string_view::npos) return {};
    return std::string(text.substr(hit + marker.size()));
}

std::string find_lyric_line(std::string_view lyrics, std::string_view time) {
    if (time.empty()) return {};
    std::string line;
    for (const std::string& piece : split_text(lyrics, "[")) {
        if (piece.find(time) == std::string::npos) continue;
        const std::string after_time = text_after_marker(piece, time);
        const std::string after_stamp = text_after_marker(after_time, "]");
        // The last matching stamp wins, even when its line is empty.
        line = text_before(after_stamp, "\\n");
    }
    return line;
}

}  // namespace quarvel
