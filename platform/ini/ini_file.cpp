#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/text/blanks.h"
#include "base/text/text_encoding.h"
#include "platform/ini/atomic_file.h"

namespace quarvel {

namespace {

unsigned char lower_ascii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c + 32 : c;
}

// Names compare as the programs' home platform compares them: ASCII letters without case.
bool same_name(std::string_view a, std::string_view b) {
    a = trim_blanks(a);
    b = trim_blanks(b);
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower_ascii(static_cast<unsigned char>(a[i])) !=
            lower_ascii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        unsigned min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + extra >= s.size()) return false;
        unsigned cp = c & (0x3F >> extra);
        for (std::size_t k = 1; k <= extra; ++k) {
            auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// GBK bytes: ASCII, or a lead byte 0x81-0xFE followed by a trail byte 0x40-0xFE other than 0x7F.
bool is_valid_gbk(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) continue;
        if (c == 0x80 || c == 0xFF || i + 1 >= s.size()) return false;
        auto t = static_cast<unsigned char>(s[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
    }
    return true;
}

// Replaces every byte that does not form a GBK character with '?', so one broken byte
// costs one character and not the whole line.
std::string mend_gbk(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (c != 0x80 && c != 0xFF && i + 1 < s.size()) {
            auto t = static_cast<unsigned char>(s[i + 1]);
            if (t >= 0x40 && t != 0x7F && t != 0xFF) {
                out += s.substr(i, 2);
                ++i;
                continue;
            }
        }
        out += '?';
    }
    return out;
}

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// A text conversion ends at the first zero byte; a line keeps what stands behind one.
std::string utf8_line_to_gbk(std::string_view utf8) {
    std::string out;
    for (;;) {
        const std::size_t zero = utf8.find('\0');
        out += utf8_to_gbk(utf8.substr(0, zero));
        if (zero == std::string_view::npos) return out;
        out += '\0';
        utf8.remove_prefix(zero + 1);
    }
}

std::string one_line(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out;
}

}  // namespace

IniFile IniFile::load(const std::filesystem::path& path, IniLoad* status, std::string* reason) {
    IniLoad ignored;
    IniLoad& how = status ? *status : ignored;
    std::string unused;
    std::string& why = reason ? *reason : unused;
    why.clear();
    how = IniLoad::kUnreadable;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A missing folder on the way is a missing file too.
        if (errno == ENOENT || errno == ENOTDIR) {
            how = IniLoad::kMissing;
        } else {
            why = std::strerror(errno);
        }
        return {};
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return {};
    }
    if (!S_ISREG(st.st_mode)) {
        why = "不是普通文件";
        return {};
    }
    const auto too_large = [&](unsigned long long size) {
        why = "文件大小" + std::to_string(size) + "字节，超过上限" +
              std::to_string(kMaxIniFileBytes) + "字节";
    };
    if (static_cast<unsigned long long>(st.st_size) > kMaxIniFileBytes) {
        too_large(static_cast<unsigned long long>(st.st_size));
        return {};
    }
    // Read up to one byte past the bound: a file that grew meanwhile is still refused.
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            why = std::strerror(errno);
            return {};
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > kMaxIniFileBytes) {
            too_large(bytes.size());
            return {};
        }
    }
    how = IniLoad::kRead;
    return parse(bytes);
}

IniFile IniFile::parse(std::string_view bytes) {
    IniFile ini;
    if (bytes.size() > kMaxIniFileBytes) return ini;

    std::string decoded;
    bool gbk = false;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    } else if (bytes.starts_with("\xFF\xFE")) {
        decoded = utf16_to_utf8(bytes.substr(2, (bytes.size() - 2) & ~std::size_t{1}));
        bytes = decoded;
    } else if (bytes.starts_with("\xFE\xFF")) {
        std::string swapped(bytes.substr(2, (bytes.size() - 2) & ~std::size_t{1}));
        for (std::size_t i = 0; i + 1 < swapped.size(); i += 2)
            std::swap(swapped[i], swapped[i + 1]);
        decoded = utf16_to_utf8(swapped);
        bytes = decoded;
    } else if (!is_valid_utf8(bytes)) {
        // Not UTF-8, so the programs' own GBK.
        gbk = true;
    }

    for (std::string_view raw : split_lines(bytes)) {
        Line line;
        if (!gbk) {
            line = parse_line(is_valid_utf8(raw) ? raw : std::string_view{});
            // Written back in GBK, which for ASCII is the same bytes.
            if (is_ascii(raw)) line.original = std::string(raw);
        } else {
            line = parse_line(gbk_to_utf8(is_valid_gbk(raw) ? std::string(raw) : mend_gbk(raw)));
            // Whatever the decoder made of it, the file keeps what it had.
            line.original = std::string(raw);
        }
        ini.lines_.push_back(std::move(line));
    }
    return ini;
}

IniFile::Line IniFile::parse_line(std::string_view utf8) {
    Line line;
    line.text = std::string(utf8);
    std::string_view t = trim_blanks(utf8);
    if (t.empty() || t.front() == ';') return line;
    if (t.front() == '[') {
        auto close = t.find(']');
        if (close != std::string_view::npos) {
            line.kind = Line::Kind::kSection;
            line.name = std::string(trim_blanks(t.substr(1, close - 1)));
        }
        return line;
    }
    auto eq = t.find('=');
    if (eq == std::string_view::npos || trim_blanks(t.substr(0, eq)).empty()) return line;
    line.kind = Line::Kind::kKey;
    line.name = std::string(trim_blanks(t.substr(0, eq)));
    std::string_view v = trim_blanks(t.substr(eq + 1));
    // A value written in quotes reads without them.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    line.value = std::string(v);
    return line;
}

std::optional<std::size_t> IniFile::find_section(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Line::Kind::kSection && same_name(lines_[i].name, section)) return i;
    }
    return std::nullopt;
}

std::size_t IniFile::section_end(std::size_t start) const {
    std::size_t i = start + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Kind::kSection) ++i;
    return i;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
    auto start = find_section(section);
    if (!start) return std::nullopt;
    std::size_t end = section_end(*start);
    for (std::size_t i = *start + 1; i < end; ++i) {
        if (lines_[i].kind == Line::Kind::kKey && same_name(lines_[i].name, key))
            return lines_[i].value;
    }
    return std::nullopt;
}

std::string IniFile::value(std::string_view section, std::string_view key) const {
    return find(section, key).value_or(std::string());
}

bool IniFile::has_section(std::string_view section) const {
    return find_section(section).has_value();
}

void IniFile::set(std::string_view section, std::string_view key, std::string_view value) {
    std::string clean_key = one_line(trim_blanks(key));
    std::string clean_value = one_line(value);
    if (clean_key.empty()) return;

    auto start = find_section(section);
    if (!start) {
        std::string header = "[";
        header += one_line(trim_blanks(section));
        header += ']';
        lines_.push_back(parse_line(header));
        start = lines_.size() - 1;
    }
    std::size_t end = section_end(*start);
    std::size_t insert_at = *start + 1;
    for (std::size_t i = *start + 1; i < end; ++i) {
        if (lines_[i].kind != Line::Kind::kKey) continue;
        if (same_name(lines_[i].name, clean_key)) {
            lines_[i] = parse_line(lines_[i].name + "=" + clean_value);
            return;
        }
        insert_at = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert_at),
                  parse_line(clean_key + "=" + clean_value));
}

std::string IniFile::serialize() const {
    std::string out;
    for (const Line& line : lines_) {
        out += line.original ? *line.original : utf8_line_to_gbk(line.text);
        out += "\r\n";
    }
    return out;
}

bool IniFile::save(const std::filesystem::path& path, int* error) const {
    return write_file_atomically(path, serialize(), 0644, error);
}

}  // namespace quarvel
