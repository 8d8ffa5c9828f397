#pragma once
// SHA-1 and HMAC-SHA1 of our own, for signing the speech service's token request: the digest
// the service checks is a plain RFC 2104 HMAC over SHA-1, so nothing more is needed.

#include <string_view>

#include "base/bytes.h"

namespace quarvel {

inline constexpr std::size_t kSha1DigestBytes = 20;
inline constexpr std::size_t kSha1BlockBytes = 64;

// The 20-byte SHA-1 digest of the bytes.
Bytes sha1_digest(std::string_view bytes);

// The 20-byte HMAC-SHA1 of the message under the key. A key longer than one block (64 bytes)
// is first replaced by its digest; a shorter one is padded with zero bytes.
Bytes hmac_sha1(std::string_view key, std::string_view message);

}  // namespace quarvel
