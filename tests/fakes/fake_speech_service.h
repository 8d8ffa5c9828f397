#pragma once
// A stand-in for the speech service on 127.0.0.1: the token endpoint ("/") checks a request
// the way the real one does (known key id, fixed parameters, a UTC timestamp within 15 minutes
// of the system clock, a fresh nonce, the HMAC-SHA1 signature over the sorted parameters) and
// hands out a token; the synthesis endpoint ("/stream/v1/tts") answers a request carrying the
// appkey and a token it handed out with the MP3 it was given, and anything else with a JSON
// error. Both run on one FakeHttpServer.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/fakes/fake_http_server.h"

namespace quarvel::fakes {

// Percent-decoding of a query component (%XX only; "+" stays "+", as the service reads it).
std::string percent_decode(std::string_view text);

// One query as (name, value) pairs, decoded, in the order sent.
std::vector<std::pair<std::string, std::string>> decode_query(std::string_view query);

class FakeSpeechService {
  public:
    FakeSpeechService();
    ~FakeSpeechService();
    FakeSpeechService(const FakeSpeechService&) = delete;
    FakeSpeechService& operator=(const FakeSpeechService&) = delete;

    bool ok() const { return server_.ok(); }
    // "http://127.0.0.1:PORT": the base of both endpoints.
    std::string base_url() const { return server_.base_url(); }
    FakeHttpServer& server() { return server_; }

    // A key pair the token endpoint accepts.
    void add_key(std::string access_key_id, std::string access_key_secret);
    // The token it hands out next (and accepts for synthesis from then on).
    void set_next_token(std::string token);
    // A token synthesis accepts as if the token endpoint had handed it out.
    void accept_token(std::string token);
    // The appkey synthesis requests must carry.
    void set_appkey(std::string appkey);
    // The MP3 bytes a good synthesis request gets.
    void set_audio(std::string mp3);
    // Answer every synthesis request with this instead (status, content type, body).
    void set_tts_override(int status, std::string content_type, std::string body);

    // Why each refused token request was refused ("SignatureDoesNotMatch", ...), in order.
    std::vector<std::string> token_refusals() const;
    int tokens_issued() const;
    // The texts of the synthesis requests, decoded, in order.
    std::vector<std::string> spoken_texts() const;

  private:
    FakeResponse answer_token(const FakeRequest& request);
    FakeResponse answer_tts(const FakeRequest& request);
    FakeResponse refuse_token(int status, const std::string& code);

    FakeHttpServer server_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> keys_;
    std::set<std::string> nonces_;
    std::set<std::string> issued_;
    std::string next_token_ = "0123456789abcdef0123456789abcdef";
    std::string appkey_;
    std::string audio_;
    bool override_ = false;
    int override_status_ = 0;
    std::string override_type_;
    std::string override_body_;
    std::vector<std::string> refusals_;
    std::vector<std::string> texts_;
    int issued_count_ = 0;
};

}  // namespace quarvel::fakes
