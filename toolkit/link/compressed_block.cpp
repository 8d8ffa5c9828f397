#include "toolkit/link/compressed_block.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "base/byte_order.h"

namespace quarvel {

namespace {

// The smallest first output area; it grows by doubling up to the limit, so a
// peer's stated length never decides on its own how much memory we take.
constexpr std::size_t kMinInflateArea = 1024;

// zlib's working state is a few hundred KiB. Every message is compressed, the
// server's broadcasts once per client, so each thread keeps one compressor and
// one decompressor and resets them between blocks instead of setting them up
// afresh. A reset stream produces the same bytes as a new one.
struct Deflater {
    z_stream z{};
    bool ready = false;
    ~Deflater() {
        if (ready) deflateEnd(&z);
    }
    bool begin() {
        if (ready) return deflateReset(&z) == Z_OK;
        ready = deflateInit(&z, Z_DEFAULT_COMPRESSION) == Z_OK;
        return ready;
    }
};

struct Inflater {
    z_stream z{};
    bool ready = false;
    ~Inflater() {
        if (ready) inflateEnd(&z);
    }
    bool begin() {
        if (ready) return inflateReset(&z) == Z_OK;
        ready = inflateInit(&z) == Z_OK;
        return ready;
    }
};

thread_local Deflater t_deflater;
thread_local Inflater t_inflater;

}  // namespace

Bytes compress_block(std::string_view data) {
    if (data.size() > kCompressedBlockMax) return {};
    Bytes out(kCompressedBlockHeaderSize, '\0');
    put_u32_le(out.data(), kCompressedBlockMagic);
    put_u32_le(out.data() + 4, static_cast<std::uint32_t>(data.size()));
    if (data.empty()) return out;

    // The area peers have always used: one thousandth more than the data plus 1 KiB.
    const std::size_t area = data.size() / 1000 + data.size() + 1024;
    out.resize(kCompressedBlockHeaderSize + area);
    if (!t_deflater.begin()) return {};
    z_stream& z = t_deflater.z;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data() + kCompressedBlockHeaderSize);
    z.avail_out = static_cast<uInt>(area);
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return {};
    out.resize(kCompressedBlockHeaderSize + z.total_out);
    return out;
}

Bytes decompress_block(std::string_view block, std::size_t max_size) {
    if (block.size() < kCompressedBlockHeaderSize) return {};
    if (get_u32_le(block.data()) != kCompressedBlockMagic) return {};
    std::uint32_t stated = get_u32_le(block.data() + 4);
    if (stated < 1 || stated > static_cast<std::uint32_t>(INT_MAX / 2)) return {};

    const std::size_t limit = std::min({std::size_t{2} * stated, max_size, kCompressedBlockMax});
    if (limit == 0) return {};
    std::string_view stream = block.substr(kCompressedBlockHeaderSize);
    if (stream.size() > UINT_MAX) return {};

    if (!t_inflater.begin()) return {};
    z_stream& z = t_inflater.z;
    Bytes out(std::min(limit, std::max(kMinInflateArea, stream.size() * 4)), '\0');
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
    if (!ok) return {};
    out.resize(z.total_out);
    return out;
}

Bytes decompress_block_prefix(std::string_view block, std::size_t count) {
    if (block.size() < kCompressedBlockHeaderSize || count == 0) return {};
    if (get_u32_le(block.data()) != kCompressedBlockMagic) return {};
    std::string_view stream = block.substr(kCompressedBlockHeaderSize);
    if (stream.size() > UINT_MAX || count > kCompressedBlockMax) return {};
    if (!t_inflater.begin()) return {};
    z_stream& z = t_inflater.z;
    Bytes out(count, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = Z_OK;
    while (rc == Z_OK && z.avail_out > 0) rc = inflate(&z, Z_NO_FLUSH);
    // Full (whatever follows), or a stream that ended within the count.
    if (z.avail_out != 0 && rc != Z_STREAM_END) return {};
    out.resize(z.total_out);
    return out;
}

}  // namespace quarvel
