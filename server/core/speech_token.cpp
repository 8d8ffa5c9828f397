#include "server/core/speech_token.h"

#include <openssl/crypto.h>

#include "platform/runtime/worker_pool.h"
#include "server/core/speech_signature.h"
#include "toolkit/http/http_request.h"
#include "toolkit/script/script_json.h"

namespace quarvel {

namespace {

constexpr int kSpeechTokenTimeoutSeconds = 15;

// Holds a copy of the secret for a worker and wipes it when the job is gone.
struct WipedText {
    std::string text;
    explicit WipedText(std::string t) : text(std::move(t)) {}
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
    ~WipedText() { OPENSSL_cleanse(text.data(), text.size()); }
};

}  // namespace

std::string build_speech_token_url(std::string_view token_base, std::string_view access_key_id,
                                   std::string_view access_key_secret, std::string_view nonce,
                                   std::string_view timestamp) {
    return std::string(token_base) + "/?" +
           build_signed_token_query(access_key_id, access_key_secret, nonce, timestamp);
}

std::string read_speech_token(std::string_view answer) {
    const std::size_t end = answer.find('\0');
    if (end != std::string_view::npos) answer = answer.substr(0, end);
    if (answer.empty()) return {};
    ScriptJson reply;
    if (!reply.parse(answer)) return {};
    // Only a string is a token; anything else the service never sends.
    if (reply.value_type("Token.Id") != ScriptJson::kString) return {};
    return reply.get_value_text("Token.Id");
}

std::string request_speech_token(std::string_view token_base, std::string_view access_key_id,
                                 std::string_view access_key_secret) {
    HttpRequest request;
    request.url = build_speech_token_url(token_base, access_key_id, access_key_secret,
                                         make_signature_nonce(), make_utc_timestamp());
    request.method = 0;
    // The service answers JSON whatever is asked; the line stays as the program has always
    // sent it.
    request.headers = "Accep:application/json\r\n";
    // Bounded, so that a worker never holds the program's exit for long.
    request.timeout_seconds = kSpeechTokenTimeoutSeconds;
    const HttpResponse response = http_request(request);
    return read_speech_token(response.body);
}

void fetch_speech_token(runtime::WorkerPool& workers, runtime::LifeToken owner,
                        std::string token_base, std::string access_key_id,
                        std::string access_key_secret, std::function<void(std::string)> done) {
    auto secret = std::make_shared<WipedText>(std::move(access_key_secret));
    // A short secret leaves its bytes in the moved-from string's own buffer.
    OPENSSL_cleanse(access_key_secret.data(), access_key_secret.capacity());
    workers.run(
        std::move(owner),
        [token_base = std::move(token_base), access_key_id = std::move(access_key_id), secret] {
            return request_speech_token(token_base, access_key_id, secret->text);
        },
        [done = std::move(done)](std::string token) {
            if (done) done(std::move(token));
        });
}

std::string_view speech_token_log_line(std::string_view token) {
    return token.empty() ? kTokenFailedLine : kTokenFetchedLine;
}

}  // namespace quarvel
