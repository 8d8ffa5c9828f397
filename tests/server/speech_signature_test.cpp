// The token request's signed query: encoding, time stamp, nonce, string to sign, signature.
#include "server/core/speech_signature.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <set>

#include "base/text/text_encoding.h"
#include "server/core/sha1.h"
#include "tests/fakes/time_zone.h"

namespace quarvel {
namespace {

using std::chrono::system_clock;

// Runs the body with TZ set to a zone, then puts the old one back.
using testing::TimeZone;

system_clock::time_point utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return system_clock::from_time_t(::timegm(&tm));
}

TEST(SignatureEncoding, KeepsUnreservedCharactersAndEncodesTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {"AZaz09-_.~'()", "AZaz09-_.~'()"},
        {"a b", "a%20b"},
        {"*", "%2A"},
        {"+/=", "%2B%2F%3D"},
        {"2022-04-28T04:05:06Z", "2022-04-28T04%3A05%3A06Z"},
        {"%20", "%2520"},
        {"&=?#", "%26%3D%3F%23"},
        {"艾", "%E8%89%BE"},
        {"", ""},
    };
    for (const auto& [text, encoded] : cases)
        EXPECT_EQ(percent_encode_for_signature(text), encoded) << text;
    EXPECT_EQ(percent_encode_for_signature(std::string("a\0b", 3)), "ab");
}

TEST(TimePattern, FillsEveryFieldWithTwoDigits) {
    EXPECT_EQ(pad_two_digits(0), "00");
    EXPECT_EQ(pad_two_digits(7), "07");
    EXPECT_EQ(pad_two_digits(23), "23");
    DateTime when{2022, 4, 8, 3, 5, 9};
    EXPECT_EQ(fill_time_pattern(kTimestampPattern, when), "2022-04-08T03:05:09Z");
    EXPECT_EQ(fill_time_pattern("dd/MM yyyy HH.mm.ss dd", when), "08/04 2022 03.05.09 08");
}

// The stamp is the system's UTC time: the same moment gives the same text in every zone.
TEST(UtcTimestamp, IsTheSameInEveryTimeZone) {
    const system_clock::time_point moment = utc(2022, 4, 28, 4, 5, 6);
    for (const char* zone : {"UTC0", "CST-8", "EST5EDT", "NZST-12"}) {
        TimeZone tz(zone);
        EXPECT_EQ(make_utc_timestamp(moment), "2022-04-28T04:05:06Z") << zone;
    }
    // Just after midnight in Beijing is the previous day in UTC.
    TimeZone beijing("CST-8");
    EXPECT_EQ(make_utc_timestamp(utc(2022, 12, 31, 23, 59, 59)), "2022-12-31T23:59:59Z");
}

TEST(UtcTimestamp, NowHasTheServicesShape) {
    for (const char* zone : {"CST-8", "UTC0"}) {
        TimeZone tz(zone);
        const std::time_t before = std::time(nullptr);
        const std::string stamp = make_utc_timestamp();
        ASSERT_EQ(stamp.size(), 20u);
        std::tm back{};
        ASSERT_NE(::strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%SZ", &back), nullptr);
        EXPECT_LE(std::llabs(static_cast<long long>(::timegm(&back) - before)), 2) << zone;
    }
}

TEST(SignatureNonce, HasTheShapeOfAGuidWithALowerCaseThirdGroup) {
    const std::string guid_bytes("\xE0\x04\x25\x3F\x89\x4F\xD3\x11\x9A\x0C\x03\x05\xE8\x2C\x33\x01",
                                 16);
    EXPECT_EQ(format_signature_nonce(guid_bytes), "3F2504E0-4F89-11d3-9A0C-0305E82C3301");
    const std::string high("\xAB\xCD\xEF\x01\x23\x45\xEF\xBE\xFE\xDC\xBA\x98\x76\x54\x32\x10", 16);
    EXPECT_EQ(format_signature_nonce(high), "01EFCDAB-4523-beef-FEDC-BA9876543210");
    EXPECT_EQ(format_signature_nonce("short"), "");

    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string nonce = make_signature_nonce();
        ASSERT_EQ(nonce.size(), 36u);
        for (std::size_t dash : {8u, 13u, 18u, 23u}) EXPECT_EQ(nonce[dash], '-') << nonce;
        for (std::size_t k = 0; k < 36; ++k) {
            const char c = nonce[k];
            if (k == 8 || k == 13 || k == 18 || k == 23) continue;
            const bool lower_group = k > 13 && k < 18;
            EXPECT_TRUE((c >= '0' && c <= '9') ||
                        (lower_group ? (c >= 'a' && c <= 'f') : (c >= 'A' && c <= 'F')))
                << nonce;
        }
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(CanonicalQuery, HoldsTheNinePairsInTheirFixedOrder) {
    EXPECT_EQ(build_canonical_query("LTAI4Fexample id", "3F2504E0-4F89-11d3-9A0C-0305E82C3301",
                                    "2022-04-28T04:05:06Z"),
              "AccessKeyId=LTAI4Fexample%20id&Action=CreateToken&Format=JSON&RegionId=cn-shanghai"
              "&SignatureMethod=HMAC-SHA1&SignatureNonce=3F2504E0-4F89-11d3-9A0C-0305E82C3301"
              "&SignatureVersion=1.0&Timestamp=2022-04-28T04%3A05%3A06Z&Version=2019-02-28");
    // A new nonce for every query.
    const std::string a = build_canonical_query("id");
    const std::string b = build_canonical_query("id");
    EXPECT_EQ(a.rfind("AccessKeyId=id&Action=CreateToken&Format=JSON&RegionId=cn-shanghai"
                      "&SignatureMethod=HMAC-SHA1&SignatureNonce=",
                      0),
              0u);
    EXPECT_NE(a, b);
}

TEST(StringToSign, EncodesTheQueryOnceMore) {
    const std::string query = build_canonical_query(
        "LTAI4Fexample id", "3F2504E0-4F89-11d3-9A0C-0305E82C3301", "2022-04-28T04:05:06Z");
    EXPECT_EQ(build_string_to_sign(query),
              "GET&%2F&AccessKeyId%3DLTAI4Fexample%2520id%26Action%3DCreateToken%26Format%3DJSON"
              "%26RegionId%3Dcn-shanghai%26SignatureMethod%3DHMAC-SHA1%26SignatureNonce%3D3F2504E0"
              "-4F89-11d3-9A0C-0305E82C3301%26SignatureVersion%3D1.0%26Timestamp%3D2022-04-28T04"
              "%253A05%253A06Z%26Version%3D2019-02-28");
}

// The expected signatures were worked out apart from this code (Python's hmac and base64).
TEST(SignedTokenQuery, MatchesAnIndependentlyComputedSignature) {
    const std::string nonce = "3F2504E0-4F89-11d3-9A0C-0305E82C3301";
    const std::string stamp = "2022-04-28T04:05:06Z";
    const std::string query = build_canonical_query("LTAI4Fexample id", nonce, stamp);
    EXPECT_EQ(build_signed_token_query("LTAI4Fexample id", "Tq9sExampleSecret*~+/=", nonce, stamp),
              "Signature=ZiqU39q3c8Iq6q4X4H98iirhaks%3D&" + query);
    // "+" and "/" of the Base64 travel encoded.
    EXPECT_EQ(build_signed_token_query("LTAI4Fexample id", "SecretNumber0", nonce, stamp),
              "Signature=NbzURENLJyO4%2BxICu6cegv%2FDNZE%3D&" + query);
}

TEST(SignedTokenQuery, SignatureIsBase64OfTheHmacUnderTheSecretAndAnAmpersand) {
    const std::string to_sign = build_string_to_sign(build_canonical_query("id"));
    // 63 bytes of secret make a 64-byte key, used as it is; 64 bytes make one that is hashed.
    for (const std::size_t size : {0u, 1u, 30u, 63u, 64u, 100u}) {
        const std::string secret(size, 's');
        const std::string signature = sign_hmac_sha1_base64(secret + "&", to_sign);
        EXPECT_EQ(signature.size(), 28u);
        EXPECT_EQ(signature.back(), '=');
        EXPECT_EQ(base64_decode(signature), hmac_sha1(secret + "&", to_sign)) << size;
    }
    EXPECT_EQ(base64_encode_bytes("\x01\x02\x03\x04"), "AQIDBA==");
}

}  // namespace
}  // namespace quarvel
