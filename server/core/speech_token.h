#pragma once
// The speech service's access token: one signed request to its token endpoint. The exchange
// blocks, so the window thread runs it on a worker and takes the token back as a guarded
// continuation; the token, the secret and the signature never reach the log.

#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/continuation.h"

namespace quarvel {

namespace runtime {
class WorkerPool;
}

inline constexpr std::string_view kTokenFetchedLine = "【系统】获取token成功";
inline constexpr std::string_view kTokenFailedLine =
    "【系统】获取token失败,请更换accessKeyId 或 accessKeySecret";

// The token request's address behind `token_base` ("scheme://host[:port]") for a given nonce
// and timestamp.
std::string build_speech_token_url(std::string_view token_base, std::string_view access_key_id,
                                   std::string_view access_key_secret, std::string_view nonce,
                                   std::string_view timestamp);

// The text of "Token.Id" in a token answer (bytes up to the first zero byte, read as JSON);
// "" when the answer is no JSON or has no such string.
std::string read_speech_token(std::string_view answer);

// The whole exchange with a new nonce and the current UTC time, on the calling thread: the
// token, or "" when anything fails. Logs and shows nothing. Never call it on the window thread.
std::string request_speech_token(std::string_view token_base, std::string_view access_key_id,
                                 std::string_view access_key_secret);

// request_speech_token on a worker; `done(token)` runs on the window thread unless `owner` is
// gone by then. The callers store the result as the current token, an empty one too.
void fetch_speech_token(runtime::WorkerPool& workers, runtime::LifeToken owner,
                        std::string token_base, std::string access_key_id,
                        std::string access_key_secret, std::function<void(std::string)> done);

// The log line the callers append once a fetch has ended (without CR LF).
std::string_view speech_token_log_line(std::string_view token);

}  // namespace quarvel
