#include "base/text/iconv_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace quarvel::text_detail {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string iconv_name(unsigned code_page) {
    // Code page 0 is the system ANSI code page of the programs' home machines: GBK. Windows'
    // 936 also carries the euro sign at 0x80, which glibc's CP936 has and its GBK lacks.
    if (code_page == 0 || code_page == 936) return "CP936";
    return "CP" + std::to_string(code_page);
}

// Opening a converter costs far more than a short conversion, so each thread keeps the ones it
// has used. iconv descriptors carry shift state and must not be shared between threads.
class ConverterCache {
  public:
    ConverterCache() = default;
    ConverterCache(const ConverterCache&) = delete;
    ConverterCache& operator=(const ConverterCache&) = delete;
    ~ConverterCache() {
        for (auto& entry : converters_) {
            if (entry.second != kNoConverter) iconv_close(entry.second);
        }
    }

    iconv_t get(unsigned code_page, bool to_utf16) {
        const auto key = std::make_pair(code_page, to_utf16);
        auto it = converters_.find(key);
        if (it == converters_.end()) {
            const std::string name = iconv_name(code_page);
            iconv_t cd = to_utf16 ? iconv_open("UTF-16LE", name.c_str())
                                  : iconv_open(name.c_str(), "UTF-16LE");
            it = converters_.emplace(key, cd).first;
        }
        if (it->second != kNoConverter) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
        return it->second;
    }

  private:
    std::map<std::pair<unsigned, bool>, iconv_t> converters_;
};

iconv_t converter(unsigned code_page, bool to_utf16) {
    thread_local ConverterCache cache;
    return cache.get(code_page, to_utf16);
}

// Runs `cd` over `in`, appending to `out`. On an input sequence it cannot convert it appends
// `replacement` and skips `skip(remaining input)` bytes.
template <typename Skip>
void run(iconv_t cd, std::string_view in, std::string_view replacement, Skip skip,
         std::string& out) {
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    std::size_t used = out.size();
    out.resize(used + in.size() * 2 + 16);
    while (src_left > 0) {
        char* dst = out.data() + used;
        std::size_t dst_left = out.size() - used;
        const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
        used = out.size() - dst_left;
        if (rc != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            continue;
        }
        // EILSEQ, or EINVAL for a sequence cut short by the end of the input.
        out.resize(used);
        out.append(replacement);
        used = out.size();
        const std::size_t n =
            std::min<std::size_t>(skip(std::string_view(src, src_left)), src_left);
        src += n;
        src_left -= n;
        out.resize(used + src_left * 2 + 16);
    }
    out.resize(used);
}

}  // namespace

bool append_codepage_as_utf16le(std::string_view bytes, unsigned code_page, std::string& out) {
    iconv_t cd = converter(code_page, true);
    if (cd == kNoConverter) return false;
    static constexpr char kReplacementLe[] = {'\xFD', '\xFF'};
    run(
        cd, bytes, std::string_view(kReplacementLe, 2),
        [](std::string_view) -> std::size_t { return 1; }, out);
    return true;
}

bool append_utf16le_as_codepage(std::string_view units, unsigned code_page, std::string& out) {
    iconv_t cd = converter(code_page, false);
    if (cd == kNoConverter) return false;
    // A character outside the code page is one "?", whether it takes one unit or a surrogate pair.
    auto skip = [](std::string_view rest) -> std::size_t {
        if (rest.size() >= 4) {
            const unsigned hi = static_cast<std::uint8_t>(rest[1]);
            const unsigned lo2 = static_cast<std::uint8_t>(rest[3]);
            if (hi >= 0xD8 && hi <= 0xDB && lo2 >= 0xDC && lo2 <= 0xDF) return 4;
        }
        return 2;
    };
    run(cd, units, "?", skip, out);
    return true;
}

}  // namespace quarvel::text_detail
