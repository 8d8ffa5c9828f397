#include "server/core/speech_signature.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <ctime>
#include <random>

#include "base/text/text_encoding.h"
#include "server/core/sha1.h"

namespace quarvel {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

void append_hex(std::string& out, unsigned value, int digits, bool upper) {
    const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) out.push_back(hex[(value >> (i * 4)) & 0xF]);
}

unsigned byte_at(std::string_view bytes, std::size_t i) {
    return static_cast<unsigned char>(bytes[i]);
}

}  // namespace

std::string pad_two_digits(int number) {
    std::string text = std::to_string(number);
    return text.size() == 1 ? "0" + text : text;
}

std::string fill_time_pattern(std::string_view pattern, const DateTime& when) {
    std::string text(pattern);
    replace_all(text, "yyyy", std::to_string(when.year));
    replace_all(text, "MM", pad_two_digits(when.month));
    replace_all(text, "dd", pad_two_digits(when.day));
    replace_all(text, "HH", pad_two_digits(when.hour));
    replace_all(text, "mm", pad_two_digits(when.minute));
    replace_all(text, "ss", pad_two_digits(when.second));
    return text;
}

std::string make_utc_timestamp(std::chrono::system_clock::time_point when) {
    // The service compares the stamp with its own UTC clock; the local zone plays no part.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    if (::gmtime_r(&seconds, &utc) == nullptr) return {};
    DateTime moment;
    moment.year = utc.tm_year + 1900;
    moment.month = utc.tm_mon + 1;
    moment.day = utc.tm_mday;
    moment.hour = utc.tm_hour;
    moment.minute = utc.tm_min;
    moment.second = utc.tm_sec;
    return fill_time_pattern(kTimestampPattern, moment);
}

std::string make_utc_timestamp() {
    return make_utc_timestamp(std::chrono::system_clock::now());
}

std::string format_signature_nonce(std::string_view b) {
    if (b.size() != 16) return {};
    std::string out;
    out.reserve(36);
    append_hex(out, byte_at(b, 0) | byte_at(b, 1) << 8 | byte_at(b, 2) << 16 | byte_at(b, 3) << 24,
               8, true);
    out.push_back('-');
    append_hex(out, byte_at(b, 4) | byte_at(b, 5) << 8, 4, true);
    out.push_back('-');
    append_hex(out, byte_at(b, 6) | byte_at(b, 7) << 8, 4, false);
    out.push_back('-');
    append_hex(out, byte_at(b, 8), 2, true);
    append_hex(out, byte_at(b, 9), 2, true);
    out.push_back('-');
    for (std::size_t i = 10; i < 16; ++i) append_hex(out, byte_at(b, i), 2, true);
    return out;
}

std::string make_signature_nonce() {
    unsigned char guid[16] = {};
    if (RAND_bytes(guid, sizeof guid) != 1) {
        // The nonce only has to be unique, not secret.
        std::random_device device;
        for (unsigned char& b : guid) b = static_cast<unsigned char>(device());
    }
    // A random (version 4, RFC 4122 variant) GUID, as the system's generator makes them.
    guid[7] = static_cast<unsigned char>((guid[7] & 0x0F) | 0x40);
    guid[8] = static_cast<unsigned char>((guid[8] & 0x3F) | 0x80);
    return format_signature_nonce(std::string_view(reinterpret_cast<const char*>(guid), 16));
}

std::string percent_encode_for_signature(std::string_view text) {
    std::string encoded = percent_encode_bytes(text, true);
    replace_all(encoded, "+", "%20");
    replace_all(encoded, "*", "%2A");
    replace_all(encoded, "%7E", "~");
    return encoded;
}

std::string build_canonical_query(std::string_view access_key_id, std::string_view nonce,
                                  std::string_view timestamp) {
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"AccessKeyId", access_key_id},
        {"Action", kSpeechTokenAction},
        {"Format", "JSON"},
        {"RegionId", kSpeechRegion},
        {"SignatureMethod", "HMAC-SHA1"},
        {"SignatureNonce", nonce},
        {"SignatureVersion", "1.0"},
        {"Timestamp", timestamp},
        {"Version", kSpeechTokenVersion},
    };
    std::string query;
    for (const auto& [key, value] : pairs) {
        if (!query.empty()) query.push_back('&');
        query += percent_encode_for_signature(key);
        query.push_back('=');
        query += percent_encode_for_signature(value);
    }
    return query;
}

std::string build_canonical_query(std::string_view access_key_id) {
    return build_canonical_query(access_key_id, make_signature_nonce(), make_utc_timestamp());
}

std::string build_string_to_sign(std::string_view query) {
    return "GET&" + percent_encode_for_signature("/") + "&" + percent_encode_for_signature(query);
}

std::string base64_encode_bytes(std::string_view bytes) {
    return base64_encode(bytes);
}

std::string sign_hmac_sha1_base64(std::string_view key, std::string_view message) {
    return base64_encode_bytes(hmac_sha1(key, message));
}

std::string build_signed_token_query(std::string_view access_key_id,
                                     std::string_view access_key_secret, std::string_view nonce,
                                     std::string_view timestamp) {
    const std::string query = build_canonical_query(access_key_id, nonce, timestamp);
    std::string key(access_key_secret);
    key.push_back('&');
    const std::string signature = sign_hmac_sha1_base64(key, build_string_to_sign(query));
    OPENSSL_cleanse(key.data(), key.size());
    return "Signature=" + percent_encode_for_signature(signature) + "&" + query;
}

}  // namespace quarvel
