#include "toolkit/http/header_text.h"

#include <algorithm>

namespace quarvel {

namespace {

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_at(std::string_view text, std::size_t at, std::string_view needle, bool ignore_case) {
    if (at + needle.size() > text.size()) return false;
    for (std::size_t i = 0; i < needle.size(); ++i) {
        char a = text[at + i], b = needle[i];
        if (ignore_case ? fold(a) != fold(b) : a != b) return false;
    }
    return true;
}

std::size_t find_from(std::string_view text, std::string_view needle, std::size_t from,
                      bool ignore_case) {
    if (needle.empty() || from > text.size() || needle.size() > text.size() - from)
        return std::string_view::npos;
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at)
        if (same_at(text, at, needle, ignore_case)) return at;
    return std::string_view::npos;
}

// The last match starting at or before index last_start.
std::size_t find_back(std::string_view text, std::string_view needle, std::size_t last_start,
                      bool ignore_case) {
    if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
    std::size_t at = std::min(last_start, text.size() - needle.size());
    for (;;) {
        if (same_at(text, at, needle, ignore_case)) return at;
        if (at == 0) return std::string_view::npos;
        --at;
    }
}

bool is_blank_at(std::string_view s, std::size_t at, std::size_t& width) {
    unsigned char c = static_cast<unsigned char>(s[at]);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        width = 1;
        return true;
    }
    // The ideographic space U+3000 counts as blank too.
    if (s.substr(at, 3) == "\xE3\x80\x80") {
        width = 3;
        return true;
    }
    return false;
}

std::string trim_header_blanks(std::string_view s) {
    std::size_t w = 0;
    while (!s.empty() && is_blank_at(s, 0, w)) s.remove_prefix(w);
    for (;;) {
        if (s.empty()) break;
        unsigned char last = static_cast<unsigned char>(s.back());
        if (last == ' ' || last == '\t' || last == '\r' || last == '\n') {
            s.remove_suffix(1);
        } else if (s.size() >= 3 && s.substr(s.size() - 3) == "\xE3\x80\x80") {
            s.remove_suffix(3);
        } else {
            break;
        }
    }
    return std::string(s);
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (;;) {
        std::size_t hit = text.find(from, at);
        if (hit == std::string_view::npos || from.empty()) break;
        out.append(text.substr(at, hit - at)).append(to);
        at = hit + from.size();
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace

std::vector<std::string> split_text(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t at = 0;
    for (;;) {
        std::size_t hit = text.find(separator, at);
        if (hit == std::string_view::npos) {
            if (at < text.size()) pieces.emplace_back(text.substr(at));
            break;
        }
        pieces.emplace_back(text.substr(at, hit - at));
        at = hit + separator.size();
    }
    return pieces;
}

std::string header_name(std::string_view line) {
    std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string()
                                           : trim_header_blanks(line.substr(0, colon));
}

std::string header_value(std::string_view line) {
    std::size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string()
                                           : trim_header_blanks(line.substr(colon + 1));
}

std::string capitalise_first_char(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    return out;
}

std::string normalise_header_lines(std::string_view text) {
    std::string out;
    bool first = true;
    for (const std::string& line : split_text(text, "\r\n")) {
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name;
        std::string_view raw_name = std::string_view(line).substr(0, colon);
        if (raw_name.find('-') == std::string_view::npos) {
            name = capitalise_first_char(raw_name);
        } else {
            std::size_t at = 0;
            for (;;) {
                std::size_t dash = raw_name.find('-', at);
                name += capitalise_first_char(raw_name.substr(at, dash - at));
                if (dash == std::string_view::npos) break;
                name += '-';
                at = dash + 1;
            }
        }
        if (!first) out += "\r\n";
        first = false;
        out += name;
        out.append(line, colon, std::string::npos);
    }
    return out;
}

std::string text_between(std::string_view text, std::string_view start, std::string_view end,
                         int from, bool ignore_case) {
    std::string s = replace_all(start, "#引号", "\"");
    std::string e = replace_all(end, "#引号", "\"");
    std::size_t from_index = from > 1 ? static_cast<std::size_t>(from) - 1 : 0;
    std::size_t a = find_from(text, s, from_index, ignore_case);
    if (a == std::string_view::npos) return {};
    std::size_t inner = a + s.size();
    std::size_t b = find_from(text, e, inner, ignore_case);
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(inner, b - inner));
}

std::string text_before(std::string_view text, std::string_view delimiter, int from,
                        bool ignore_case) {
    std::size_t hit;
    if (from >= 0) {
        std::size_t from_index = from > 1 ? static_cast<std::size_t>(from) - 1 : 0;
        hit = find_from(text, delimiter, from_index, ignore_case);
    } else {
        // -n: backwards from position length - n + 1 (1-based).
        long long position = static_cast<long long>(text.size()) + from + 1;
        if (position < 1) return {};
        hit = find_back(text, delimiter, static_cast<std::size_t>(position - 1), ignore_case);
    }
    return hit == std::string_view::npos ? std::string() : std::string(text.substr(0, hit));
}

std::string cookie_name(std::string_view entry) {
    return trim_header_blanks(entry.substr(0, entry.find('=')));
}

bool has_cookie_named(const std::vector<std::string>& entries, std::string_view name) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return cookie_name(e) == name; });
}

std::string merge_cookies(std::string& old_cookies, std::string& new_cookies) {
    for (std::string* text : {&old_cookies, &new_cookies}) {
        *text = trim_header_blanks(*text);
        if (!text->empty() && text->back() == ';') *text += ' ';
    }
    std::vector<std::string> entries = split_text(new_cookies, "; ");
    for (const std::string& old_entry : split_text(old_cookies, "; ")) {
        if (!has_cookie_named(entries, cookie_name(old_entry))) entries.push_back(old_entry);
    }
    std::string joined;
    for (const std::string& entry : entries) {
        bool deleted = entry.size() >= 8 && entry.compare(entry.size() - 8, 8, "=deleted") == 0;
        if (!deleted) joined += entry + "; ";
    }
    if (joined.size() >= 2) joined.resize(joined.size() - 2);
    old_cookies = remove_duplicate_items(joined, "; ", true);
    return old_cookies;
}

std::string remove_duplicate_items(std::string_view text, std::string_view separator, bool split) {
    std::vector<std::string> items;
    if (split) {
        items = split_text(text, separator);
    } else {
        split_into_characters(text, items);
    }
    std::vector<std::string> kept;
    for (std::string& item : items) {
        if (std::find(kept.begin(), kept.end(), item) == kept.end())
            kept.push_back(std::move(item));
    }
    std::string out;
    for (const std::string& item : kept) out.append(item).append(separator);
    if (!kept.empty()) out.resize(out.size() - separator.size());
    return out;
}

int split_into_characters(std::string_view text, std::vector<std::string>& items) {
    items.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        std::size_t width = 1;
        if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            width = 2;
        } else if (c >= 0xF0 && c <= 0xF7) {
            width = 4;
        } else if (c >= 0xE0) {
            width = c <= 0xEF ? 3 : 1;
        } else if (c >= 0xC0) {
            width = 2;
        }
        // A truncated or malformed sequence ends at the first byte that does
        // not continue it.
        std::size_t end = std::min(at + width, text.size());
        if (width > 1 && c != '\r') {
            std::size_t k = at + 1;
            while (k < end && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) ++k;
            end = k;
        }
        items.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return static_cast<int>(items.size());
}

int find_text_in_array(const std::vector<std::string>& items, std::string_view text) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i] == text) return static_cast<int>(i) + 1;
    return -1;
}

}  // namespace quarvel
