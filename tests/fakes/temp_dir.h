#pragma once
// A folder for one test, removed with everything in it when the test ends, and what a test
// reads and writes there (the partial files a download leaves among them).

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace quarvel::testing {

class TempDir {
  public:
    TempDir() {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "quarvel_test.XXXXXX").string();
        // Left empty when no folder could be made; the test's own checks then fail.
        if (::mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first bytes of a file, without reading the rest of it.
inline std::string file_head(const std::filesystem::path& p, std::size_t count = 64) {
    std::string head(count, '\0');
    std::ifstream in(p, std::ios::binary);
    in.read(head.data(), static_cast<std::streamsize>(count));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The files in `dir` a download is still writing (their names hold ".part").
inline int partial_files(const std::filesystem::path& dir) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        count += e.path().filename().string().find(".part") != std::string::npos ? 1 : 0;
    return count;
}

}  // namespace quarvel::testing
