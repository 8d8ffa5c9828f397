#include "tests/fakes/fake_speech_service.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace quarvel::fakes {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The service's encoding: unreserved characters stand, every other byte is %XX (upper case).
std::string pop_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

std::string base64(const unsigned char* bytes, int size) {
    std::string out(static_cast<std::size_t>((size + 2) / 3 * 4 + 1), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, size);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// "yyyy-MM-ddTHH:mm:ssZ" as seconds since 1970 (UTC); -1 when it is not in that shape.
long long parse_utc(const std::string& text) {
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != 'Z')
        return -1;
    std::tm tm{};
    tm.tm_year = std::atoi(text.substr(0, 4).c_str()) - 1900;
    tm.tm_mon = std::atoi(text.substr(5, 2).c_str()) - 1;
    tm.tm_mday = std::atoi(text.substr(8, 2).c_str());
    tm.tm_hour = std::atoi(text.substr(11, 2).c_str());
    tm.tm_min = std::atoi(text.substr(14, 2).c_str());
    tm.tm_sec = std::atoi(text.substr(17, 2).c_str());
    return static_cast<long long>(::timegm(&tm));
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> decode_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        const std::size_t eq = item.find('=');
        pairs.emplace_back(percent_decode(item.substr(0, eq)),
                           eq == std::string_view::npos ? "" : percent_decode(item.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return pairs;
}

FakeSpeechService::FakeSpeechService() {
    server_.set_handler([this](const FakeRequest& request) {
        if (request.path == "/") return answer_token(request);
        if (request.path == "/stream/v1/tts") return answer_tts(request);
        return FakeResponse::status_only(404);
    });
}

FakeSpeechService::~FakeSpeechService() {
    server_.stop();
}

void FakeSpeechService::add_key(std::string access_key_id, std::string access_key_secret) {
    std::lock_guard lock(mutex_);
    keys_.emplace_back(std::move(access_key_id), std::move(access_key_secret));
}

void FakeSpeechService::set_next_token(std::string token) {
    std::lock_guard lock(mutex_);
    next_token_ = std::move(token);
}

void FakeSpeechService::accept_token(std::string token) {
    std::lock_guard lock(mutex_);
    issued_.insert(std::move(token));
}

void FakeSpeechService::set_appkey(std::string appkey) {
    std::lock_guard lock(mutex_);
    appkey_ = std::move(appkey);
}

void FakeSpeechService::set_audio(std::string mp3) {
    std::lock_guard lock(mutex_);
    audio_ = std::move(mp3);
}

void FakeSpeechService::set_tts_override(int status, std::string content_type, std::string body) {
    std::lock_guard lock(mutex_);
    override_ = true;
    override_status_ = status;
    override_type_ = std::move(content_type);
    override_body_ = std::move(body);
}

std::vector<std::string> FakeSpeechService::token_refusals() const {
    std::lock_guard lock(mutex_);
    return refusals_;
}

int FakeSpeechService::tokens_issued() const {
    std::lock_guard lock(mutex_);
    return issued_count_;
}

std::vector<std::string> FakeSpeechService::spoken_texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
}

FakeResponse FakeSpeechService::refuse_token(int status, const std::string& code) {
    refusals_.push_back(code);
    return FakeResponse::text(
        R"({"RequestId":"fake","Code":")" + code + R"(","Message":"refused by the fake"})",
        "application/json;charset=utf-8", status);
}

FakeResponse FakeSpeechService::answer_token(const FakeRequest& request) {
    std::lock_guard lock(mutex_);
    if (request.method != "GET") return refuse_token(400, "UnsupportedHTTPMethod");
    std::vector<std::pair<std::string, std::string>> params;
    std::string signature;
    for (auto& [name, value] : decode_query(request.query)) {
        if (name == "Signature") {
            signature = value;
        } else {
            params.emplace_back(name, value);
        }
    }
    const auto param = [&](std::string_view name) -> std::string {
        for (const auto& [n, v] : params)
            if (n == name) return v;
        return {};
    };
    if (signature.empty()) return refuse_token(400, "MissingSignature");
    if (param("Action") != "CreateToken" || param("Version") != "2019-02-28" ||
        param("Format") != "JSON" || param("RegionId") != "cn-shanghai" ||
        param("SignatureMethod") != "HMAC-SHA1" || param("SignatureVersion") != "1.0")
        return refuse_token(400, "InvalidParameter");

    std::string secret;
    bool known = false;
    for (const auto& [id, s] : keys_) {
        if (id == param("AccessKeyId")) {
            secret = s;
            known = true;
        }
    }
    if (!known) return refuse_token(404, "InvalidAccessKeyId.NotFound");

    const long long stamp = parse_utc(param("Timestamp"));
    if (stamp < 0) return refuse_token(400, "InvalidTimeStamp.Format");
    if (std::llabs(stamp - static_cast<long long>(std::time(nullptr))) > 15 * 60)
        return refuse_token(400, "InvalidTimeStamp.Expired");

    const std::string nonce = param("SignatureNonce");
    if (nonce.empty() || !nonces_.insert(nonce).second)
        return refuse_token(400, "SignatureNonceUsed");

    // The service sorts the parameters itself, whatever order they came in.
    std::sort(params.begin(), params.end());
    std::string canonical;
    for (const auto& [n, v] : params) {
        if (!canonical.empty()) canonical.push_back('&');
        canonical += pop_encode(n) + "=" + pop_encode(v);
    }
    const std::string to_sign = "GET&" + pop_encode("/") + "&" + pop_encode(canonical);
    const std::string key = secret + "&";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(to_sign.data()), to_sign.size(), digest, &length);
    if (base64(digest, static_cast<int>(length)) != signature)
        return refuse_token(400, "SignatureDoesNotMatch");

    ++issued_count_;
    issued_.insert(next_token_);
    return FakeResponse::text(
        R"({"NlsRequestId":"fake-nls","RequestId":"fake-request","Token":{"ExpireTime":)" +
            std::to_string(std::time(nullptr) + 86400) + R"(,"Id":")" + next_token_ +
            R"(","UserId":"1234"}})",
        "application/json;charset=utf-8");
}

FakeResponse FakeSpeechService::answer_tts(const FakeRequest& request) {
    std::lock_guard lock(mutex_);
    std::string appkey, token, text, format, sample_rate, voice;
    for (const auto& [name, value] : decode_query(request.query)) {
        if (name == "appkey") appkey = value;
        if (name == "token") token = value;
        if (name == "text") text = value;
        if (name == "format") format = value;
        if (name == "sample_rate") sample_rate = value;
        if (name == "voice") voice = value;
    }
    texts_.push_back(text);
    if (override_) {
        FakeResponse r = FakeResponse::bytes(override_body_, override_type_);
        r.status = override_status_;
        return r;
    }
    const auto error = [](int status, const std::string& message) {
        return FakeResponse::text(R"({"task_id":"fake","status":)" + std::to_string(status) +
                                      R"(0001,"message":")" + message + R"("})",
                                  "application/json", status);
    };
    if (token.empty() || issued_.count(token) == 0) return error(400, "token invalid");
    if (appkey.empty() || appkey != appkey_) return error(400, "appkey not exist");
    if (format != "mp3" || sample_rate != "16000" || voice.empty() || text.empty())
        return error(400, "bad parameter");
    return FakeResponse::bytes(audio_, "audio/mpeg");
}

}  // namespace quarvel::fakes
