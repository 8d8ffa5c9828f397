#include "toolkit/link/compressed_block.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace quarvel {

namespace {

void put_u32_le(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32_le(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The first output area; it grows by doubling up to the limit, so a peer's
// stated length never decides on its own how much memory we take.
constexpr std::size_t kInitialInflateArea = 64 * 1024;

}  // namespace

Bytes compress_block(std::string_view data) {
    if (data.size() > kCompressedBlockMax) return {};
    Bytes out;
    put_u32_le(out, kCompressedBlockMagic);
    put_u32_le(out, static_cast<std::uint32_t>(data.size()));
    if (data.empty()) return out;

    // The area peers have always used: one thousandth more than the data plus 1 KiB.
    uLongf area = static_cast<uLongf>(data.size() / 1000 + data.size() + 1024);
    out.resize(kCompressedBlockHeaderSize + area);
    int rc = compress2(reinterpret_cast<Bytef*>(out.data() + kCompressedBlockHeaderSize), &area,
                       reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                       Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) return {};
    out.resize(kCompressedBlockHeaderSize + area);
    return out;
}

Bytes decompress_block(std::string_view block) {
    if (block.size() < kCompressedBlockHeaderSize) return {};
    if (get_u32_le(block.substr(0, 4)) != kCompressedBlockMagic) return {};
    std::uint32_t stated = get_u32_le(block.substr(4, 4));
    if (stated < 1 || stated > static_cast<std::uint32_t>(INT_MAX / 2)) return {};

    const std::size_t limit = std::min<std::size_t>(std::size_t{2} * stated, kCompressedBlockMax);
    std::string_view stream = block.substr(kCompressedBlockHeaderSize);

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    Bytes out(std::min(limit, kInitialInflateArea), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());

    bool ok = false;
    for (;;) {
        if (z.avail_out == 0 && out.size() < limit) {
            std::size_t used = out.size();
            out.resize(std::min(limit, used * 2));
            z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            z.avail_out = static_cast<uInt>(out.size() - used);
        }
        int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        if (rc == Z_OK) continue;
        if (rc == Z_BUF_ERROR && z.avail_out == 0 && out.size() < limit) continue;
        break;  // damaged, truncated, or more output than the area allows
    }
    std::size_t produced = z.total_out;
    inflateEnd(&z);
    if (!ok) return {};
    out.resize(produced);
    return out;
}

}  // namespace quarvel
