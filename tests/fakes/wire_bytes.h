#pragma once
// Link wire bytes written out by hand, right or wrong, as a peer might send them.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_options.h"

namespace quarvel::testing {

// The link options of a test's own server or client: the server listens on 127.0.0.1 only.
inline LinkOptions loopback_link_options() {
    LinkOptions options;
    options.bind_address = "127.0.0.1";
    // A server standing in for the real one never marks its client joined, and a test may take
    // longer than the real limit on a busy machine: the tests of that limit set their own.
    options.join_time_limit = std::chrono::hours(1);
    return options;
}

// A payload of `count` fields "f1", "f2"... joined by the field separator, as GBK; an empty
// one for 0.
inline Bytes numbered_fields_payload(int count) {
    std::string joined;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) joined.append(kLinkFieldSeparator);
        joined.append("f").append(std::to_string(i));
    }
    return link_text_payload(joined);
}

// "b5e3" -> the two bytes 0xb5 0xe3.
inline Bytes hex(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Little-endian, as every number on the wire.
inline Bytes u32(std::uint32_t v) {
    Bytes out;
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// A chunk header with whatever fields the test chooses.
inline Bytes chunk_header(std::string_view id, std::uint32_t total, std::uint32_t index,
                          std::uint32_t length, std::string_view magic = "EMSG") {
    return Bytes(magic) + Bytes(id) + u32(total) + u32(index) + u32(length);
}

}  // namespace quarvel::testing
