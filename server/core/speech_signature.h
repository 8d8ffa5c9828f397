#pragma once
// The signed query of the speech service's token request: the nine parameters in their fixed
// order, the service's percent-encoding, the nonce, the UTC timestamp, the string to sign and
// its HMAC-SHA1 signature in Base64.

#include <chrono>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace quarvel {

inline constexpr std::string_view kSpeechTokenAction = "CreateToken";
inline constexpr std::string_view kSpeechTokenVersion = "2019-02-28";
inline constexpr std::string_view kSpeechRegion = "cn-shanghai";
inline constexpr std::string_view kTimestampPattern = "yyyy-MM-ddTHH:mm:ssZ";

// A calendar date and time of day, as the time pattern writes it.
struct DateTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..60
};

// The number in decimal, with a leading "0" when it has one digit.
std::string pad_two_digits(int number);

// Replaces, case-sensitively and at every place, "yyyy" by the year, then "MM", "dd", "HH",
// "mm" and "ss" by the month, day, hour, minute and second, each given two digits.
std::string fill_time_pattern(std::string_view pattern, const DateTime& when);

// The moment in UTC, "yyyy-MM-ddTHH:mm:ssZ". The moment is the system's own time, whatever the
// local time zone; the no-argument form takes the current time.
std::string make_utc_timestamp(std::chrono::system_clock::time_point when);
std::string make_utc_timestamp();

// A new random nonce in the shape of a GUID: 8-4-4-4-12 hex digits, the third group in lower
// case, the others in upper case.
std::string make_signature_nonce();
// The same text for 16 given bytes (a GUID's memory layout: the first three groups are
// little-endian numbers, the last two the bytes in order). Empty unless there are 16 bytes.
std::string format_signature_nonce(std::string_view guid_bytes);

// The service's percent-encoding of UTF-8 text: letters, digits, "-", "_", ".", "~", "'", "("
// and ")" stand as they are, a blank is "%20", "*" is "%2A" and every other byte is "%" with
// two upper-case hex digits; zero bytes are dropped.
std::string percent_encode_for_signature(std::string_view text);

// The nine pairs AccessKeyId, Action, Format, RegionId, SignatureMethod, SignatureNonce,
// SignatureVersion, Timestamp, Version, in this (byte) order, keys and values encoded. The
// one-argument form makes a new nonce and timestamp.
std::string build_canonical_query(std::string_view access_key_id, std::string_view nonce,
                                  std::string_view timestamp);
std::string build_canonical_query(std::string_view access_key_id);

// "GET&%2F&" followed by the query encoded once more.
std::string build_string_to_sign(std::string_view query);

// Base64 (standard alphabet, "=" padding, no line breaks) of the bytes.
std::string base64_encode_bytes(std::string_view bytes);

// Base64 of the HMAC-SHA1 of the message under the key: always 28 characters ending in "=".
std::string sign_hmac_sha1_base64(std::string_view key, std::string_view message);

// The whole query the token request sends: "Signature=" + the encoded signature + "&" + the
// canonical query exactly as it was signed. The key is the secret followed by "&".
std::string build_signed_token_query(std::string_view access_key_id,
                                     std::string_view access_key_secret, std::string_view nonce,
                                     std::string_view timestamp);

}  // namespace quarvel
