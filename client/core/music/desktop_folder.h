#pragma once
// The user's desktop folder, where downloaded songs go: XDG_DESKTOP_DIR of the user-dirs file
// ($XDG_CONFIG_HOME/user-dirs.dirs, ~/.config/user-dirs.dirs when that is not set), else
// ~/Desktop.

#include <filesystem>
#include <string>
#include <string_view>

namespace quarvel {

// The folder XDG_DESKTOP_DIR names in the text of a user-dirs file ("$HOME/..." or an absolute
// path, in double quotes); empty when the text names none or names it another way.
std::filesystem::path xdg_desktop_dir(std::string_view user_dirs_text,
                                      const std::filesystem::path& home);

// From a home folder and the XDG config folder ("" when not set). Empty without a home.
std::filesystem::path desktop_folder_from(const std::filesystem::path& home,
                                          const std::filesystem::path& config_home);

// From $HOME and $XDG_CONFIG_HOME.
std::filesystem::path desktop_folder();

}  // namespace quarvel
