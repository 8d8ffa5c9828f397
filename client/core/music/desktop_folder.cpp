#include "client/core/music/desktop_folder.h"

#include <cstdlib>
#include <fstream>

namespace quarvel {

namespace {

// The user-dirs file is small; anything far larger is not one.
constexpr std::streamsize kMaxUserDirsBytes = 64 * 1024;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The value between double quotes, with the shell's backslash escapes undone.
bool unquote(std::string_view value, std::string& out) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    value = value.substr(1, value.size() - 2);
    out.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        out.push_back(value[i]);
    }
    return true;
}

std::string env_text(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

}  // namespace

std::filesystem::path xdg_desktop_dir(std::string_view user_dirs_text,
                                      const std::filesystem::path& home) {
    std::filesystem::path found;
    std::size_t start = 0;
    while (start <= user_dirs_text.size()) {
        std::size_t end = user_dirs_text.find('\n', start);
        if (end == std::string_view::npos) end = user_dirs_text.size();
        std::string_view line = trim(user_dirs_text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#') continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || trim(line.substr(0, equals)) != "XDG_DESKTOP_DIR")
            continue;
        std::string value;
        if (!unquote(trim(line.substr(equals + 1)), value)) continue;
        constexpr std::string_view kHome = "$HOME";
        if (value.rfind(kHome, 0) == 0 &&
            (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            if (home.empty()) continue;
            std::string rest = value.substr(kHome.size());
            while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            found = rest.empty() ? home : home / rest;
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
        // The file's last line for the key wins, as the shell reading it would see.
    }
    return found;
}

std::filesystem::path desktop_folder_from(const std::filesystem::path& home,
                                          const std::filesystem::path& config_home) {
    if (home.empty()) return {};
    const std::filesystem::path config =
        config_home.empty() || !config_home.is_absolute() ? home / ".config" : config_home;
    std::ifstream file(config / "user-dirs.dirs", std::ios::binary);
    if (file) {
        std::string text(static_cast<std::size_t>(kMaxUserDirsBytes), '\0');
        file.read(text.data(), kMaxUserDirsBytes);
        text.resize(static_cast<std::size_t>(file.gcount()));
        std::filesystem::path named = xdg_desktop_dir(text, home);
        if (!named.empty()) return named;
    }
    return home / "Desktop";
}

std::filesystem::path desktop_folder() {
    return desktop_folder_from(env_text("HOME"), env_text("XDG_CONFIG_HOME"));
}

}  // namespace quarvel
