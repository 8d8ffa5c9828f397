#include "server/core/sha1.h"

#include <array>
#include <cstdint>

namespace quarvel {

namespace {

std::uint32_t rotate_left(std::uint32_t value, int bits) {
    return (value << bits) | (value >> (32 - bits));
}

class Sha1 {
  public:
    void update(std::string_view bytes) {
        for (const char c : bytes) {
            block_[filled_++] = static_cast<std::uint8_t>(c);
            if (filled_ == kSha1BlockBytes) {
                compress();
                filled_ = 0;
            }
        }
        total_bytes_ += bytes.size();
    }

    Bytes finish() {
        const std::uint64_t total_bits = total_bytes_ * 8;
        // One 0x80 byte, zeros up to 56 bytes into a block, then the length in bits.
        block_[filled_++] = 0x80;
        if (filled_ > 56) {
            while (filled_ < kSha1BlockBytes) block_[filled_++] = 0;
            compress();
            filled_ = 0;
        }
        while (filled_ < 56) block_[filled_++] = 0;
        for (int i = 7; i >= 0; --i)
            block_[filled_++] = static_cast<std::uint8_t>(total_bits >> (i * 8));
        compress();
        filled_ = 0;

        Bytes digest;
        digest.reserve(kSha1DigestBytes);
        for (const std::uint32_t word : state_) {
            for (int shift = 24; shift >= 0; shift -= 8)
                digest.push_back(static_cast<char>((word >> shift) & 0xFF));
        }
        return digest;
    }

  private:
    void compress() {
        std::array<std::uint32_t, 80> w{};
        for (std::size_t t = 0; t < 16; ++t) {
            w[t] = (std::uint32_t{block_[t * 4]} << 24) | (std::uint32_t{block_[t * 4 + 1]} << 16) |
                   (std::uint32_t{block_[t * 4 + 2]} << 8) | std::uint32_t{block_[t * 4 + 3]};
        }
        for (std::size_t t = 16; t < 80; ++t)
            w[t] = rotate_left(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

        std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4];
        for (std::size_t t = 0; t < 80; ++t) {
            std::uint32_t f = 0;
            std::uint32_t k = 0;
            if (t < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (t < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotate_left(a, 5) + f + e + k + w[t];
            e = d;
            d = c;
            c = rotate_left(b, 30);
            b = a;
            a = next;
        }
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
    }

    std::array<std::uint32_t, 5> state_{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::array<std::uint8_t, kSha1BlockBytes> block_{};
    std::size_t filled_ = 0;
    std::uint64_t total_bytes_ = 0;
};

}  // namespace

Bytes sha1_digest(std::string_view bytes) {
    Sha1 sha;
    sha.update(bytes);
    return sha.finish();
}

Bytes hmac_sha1(std::string_view key, std::string_view message) {
    Bytes block_key = key.size() > kSha1BlockBytes ? sha1_digest(key) : Bytes(key);
    block_key.resize(kSha1BlockBytes, '\0');

    Bytes inner_pad(kSha1BlockBytes, '\0');
    Bytes outer_pad(kSha1BlockBytes, '\0');
    for (std::size_t i = 0; i < kSha1BlockBytes; ++i) {
        inner_pad[i] = static_cast<char>(block_key[i] ^ 0x36);
        outer_pad[i] = static_cast<char>(block_key[i] ^ 0x5C);
    }

    Sha1 inner;
    inner.update(inner_pad);
    inner.update(message);
    const Bytes inner_digest = inner.finish();

    Sha1 outer;
    outer.update(outer_pad);
    outer.update(inner_digest);
    Bytes result = outer.finish();

    // The padded key is the secret itself: leave no copy of it in freed memory.
    for (Bytes* s : {&block_key, &inner_pad, &outer_pad}) {
        volatile char* p = s->data();
        for (std::size_t i = 0; i < s->size(); ++i) p[i] = 0;
    }
    return result;
}

}  // namespace quarvel
