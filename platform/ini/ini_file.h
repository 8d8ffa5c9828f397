#pragma once
// The programs' settings files: INI text with [sections] of key=value lines, stored in GBK
// (code page 936) as the programs always kept them. Reading is forgiving (blanks around keys,
// CR LF or LF, a file saved as UTF-8 by an editor, lines that are not key=value); writing keeps
// every line it did not change byte for byte (zero bytes, pairs no decoder takes and all), only
// its line end becoming CR LF, and replaces the file in one step. A file read as UTF-8 or
// UTF-16 is written back in GBK; its lines of ASCII alone stay byte for byte too.
//
// Text in and out of this class is UTF-8; only the file bytes are GBK.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// How a load went: a file that exists but could not be read is not the same as no file,
// and must never be replaced by a document built without it.
enum class IniLoad { kRead, kMissing, kUnreadable };

class IniFile {
  public:
    // Reads the file. A missing file, or one that cannot be read (not a regular file, no
    // access, larger than kMaxIniFileBytes), gives an empty document; `status` tells which, and
    // `reason` why a file that exists could not be read (the system's text, or the size).
    static IniFile load(const std::filesystem::path& path, IniLoad* status = nullptr,
                        std::string* reason = nullptr);
    // Parses file bytes (GBK, or UTF-8/UTF-16 with a byte-order mark, or plain UTF-8).
    static IniFile parse(std::string_view bytes);

    // The value of a key; section and key names compare without regard to ASCII case and
    // blanks around them. Empty when the section or key is missing.
    std::string value(std::string_view section, std::string_view key) const;
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    bool has_section(std::string_view section) const;

    // Sets a key, adding the section at the end and the key at the end of its section when
    // missing. Line breaks in the value become blanks so one value stays one line.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The file bytes: GBK, CR LF line ends.
    std::string serialize() const;
    // Writes the file atomically (temporary file in the same folder, then rename). On failure
    // `error`, when given, holds the system's error number.
    bool save(const std::filesystem::path& path, int* error = nullptr) const;

  private:
    struct Line {
        enum class Kind { kOther, kSection, kKey };
        Kind kind = Kind::kOther;
        std::string text;  // the line as it reads (UTF-8), written when the program set it
        // The line's bytes as they stood in the file, written back as they are while the
        // program leaves the line alone; none for a line it wrote.
        std::optional<std::string> original;
        std::string name;   // section name or key, trimmed
        std::string value;  // key value, trimmed
    };

    static Line parse_line(std::string_view utf8);
    // Index one past the last line of the section that starts at `start`.
    std::size_t section_end(std::size_t start) const;
    std::optional<std::size_t> find_section(std::string_view section) const;

    std::vector<Line> lines_;
};

// Upper bound on a settings file, far above any real one; a larger file is not read.
inline constexpr std::size_t kMaxIniFileBytes = std::size_t{16} << 20;

}  // namespace quarvel
