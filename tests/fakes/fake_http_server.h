#pragma once
// A small HTTP/1.1 server for tests: it listens on 127.0.0.1 on a port the
// system picks, answers with what the test scripted (per path, or through a
// handler), and records every request it read. Stopped by its destructor.
//
//   FakeHttpServer server;
//   server.serve("/song/detail", FakeResponse::text(R"({"code":200})", "application/json"));
//   ... client fetches server.url("/song/detail?ids=1") ...
//   EXPECT_EQ(server.last_request().query_value("ids"), "1");
//
// It also works as a plain HTTP proxy target: a request in absolute form
// ("GET http://host/path HTTP/1.1") is answered by the same rules, with the
// path taken from the URL, so proxy headers can be checked.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel::fakes {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server read it.
struct FakeRequest {
    std::string method;    // "GET", "POST", ...
    std::string target;    // the request target exactly as sent
    std::string path;      // the path of the target, without the query
    std::string query;     // the text after "?", without the "?"
    std::string version;   // "HTTP/1.1"
    HeaderList headers;    // in the order received, names as sent
    std::string body;      // decoded when the client sent it chunked
    std::string raw_head;  // request line and header lines, as received

    // First header of that name (case-insensitive); empty when missing.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
    // Every value of headers with that name (case-insensitive), in order.
    std::vector<std::string> header_values(std::string_view name) const;
    // The raw (still percent-encoded) value of a query parameter; empty when missing.
    std::string query_value(std::string_view name) const;
    // The first byte a "Range: bytes=N-" request asks for; 0 without a range.
    std::size_t range_start() const;
};

// One scripted answer.
struct FakeResponse {
    int status = 200;
    std::string reason;  // empty: the usual phrase for the status
    HeaderList headers;  // sent as given, in order
    std::string body;
    // Wait this long after reading the request before answering anything.
    std::chrono::milliseconds delay{0};
    // Slow delivery: send the body in pieces of this many bytes with a pause
    // after each one. 0 sends the body in one write.
    std::size_t piece_size = 0;
    std::chrono::milliseconds piece_pause{0};
    // Send the body with "Transfer-Encoding: chunked" (one chunk per piece).
    bool chunked = false;
    // Answer "Range: bytes=..." requests with 206 and the asked slice (or
    // 416 when the range does not fit), and say "Accept-Ranges: bytes".
    bool ranges = false;
    // Close the connection after this answer ("Connection: close").
    bool close = false;
    // Leave out the Content-Length header (the body then ends at close;
    // implies close unless chunked).
    bool no_content_length = false;
    // Send these bytes exactly instead of building an answer, then close.
    std::optional<std::string> raw;
    // Close the connection without answering at all.
    bool drop = false;
    // Send the body again and again, never ending, until the client goes: a stream that never
    // ends. No Content-Length (chunked when `chunked`, else the connection closes after it).
    // With `ranges`, "Range: bytes=N-" is answered with 206 from byte N of that endless run
    // (its total "*"). Sent in pieces of `piece_size` (64 KiB when 0) with `piece_pause`.
    bool endless = false;

    static FakeResponse text(std::string body,
                             std::string content_type = "text/plain; charset=utf-8",
                             int status = 200);
    static FakeResponse bytes(std::string body,
                              std::string content_type = "application/octet-stream");
    static FakeResponse status_only(int status);
    static FakeResponse redirect(std::string location, int status = 302);
    // An answer whose line breaks mid-way: it announces `body` from `from` to its end (206 with
    // that range when `partial`, else 200), sends the bytes up to `until` and closes.
    static FakeResponse broken_off(const std::string& body, std::size_t from, std::size_t until,
                                   bool partial, const std::string& content_type);
    FakeResponse& with_header(std::string name, std::string value);
};

using FakeHandler = std::function<FakeResponse(const FakeRequest&)>;

class FakeHttpServer {
  public:
    // Starts listening at once on 127.0.0.1; port() is 0 when that failed (see ok()).
    FakeHttpServer();
    // The same on another loopback address ("127.0.0.2"...), for a second host; an address
    // outside 127.0.0.0/8 is refused (not ok()).
    explicit FakeHttpServer(const std::string& loopback_address);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    bool ok() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" (or the address it listens on)
    std::string base_url() const;
    // base_url() + path_and_query (which should start with "/").
    std::string url(std::string_view path_and_query) const;
    // "127.0.0.1:PORT", for use as a proxy address.
    std::string host_port() const;
    std::string address() const { return address_; }

    // Answers for an exact path (query ignored). A later call replaces an earlier one.
    void serve(std::string path, FakeResponse response);
    // Called for every request whose path has no scripted answer; by default 404.
    void set_handler(FakeHandler handler);
    // Forgets scripted paths and the handler (recorded requests stay).
    void reset_answers();

    // Requests read so far, in arrival order.
    std::vector<FakeRequest> requests() const;
    std::size_t request_count() const;
    // The latest request; an empty record when there is none.
    FakeRequest last_request() const;
    void clear_requests();
    // Blocks until at least count requests arrived or the time-out passed.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;
    // Connections accepted so far (keep-alive reuse shows as fewer connections).
    std::size_t connection_count() const;

    // Stops listening, cuts every open connection and joins the threads.
    // Idempotent; the destructor calls it.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string address_ = "127.0.0.1";
    std::uint16_t port_ = 0;
};

}  // namespace quarvel::fakes
