#pragma once
// A file of our own in a temporary folder: a new unique name, mode 0600, made so that no other
// file or link can stand in its place, and removed when its holder lets it go. Announcements
// keep their synthesised audio in one while it plays.

#include <filesystem>
#include <string_view>

namespace quarvel {

class PrivateTempFile {
  public:
    PrivateTempFile() = default;
    ~PrivateTempFile();
    PrivateTempFile(PrivateTempFile&& other) noexcept;
    PrivateTempFile& operator=(PrivateTempFile&& other) noexcept;
    PrivateTempFile(const PrivateTempFile&) = delete;
    PrivateTempFile& operator=(const PrivateTempFile&) = delete;

    // A new file in `folder` (the system's temporary folder when empty) whose name starts with
    // `prefix` and ends with `suffix`, holding `bytes`. Not valid() when it cannot be made or
    // written in full (nothing is then left behind).
    static PrivateTempFile create(const std::filesystem::path& folder, std::string_view prefix,
                                  std::string_view suffix, std::string_view bytes);

    bool valid() const { return !path_.empty(); }
    const std::filesystem::path& path() const { return path_; }

    // Removes the file now; a failed removal is ignored.
    void remove();

  private:
    std::filesystem::path path_;
};

}  // namespace quarvel
