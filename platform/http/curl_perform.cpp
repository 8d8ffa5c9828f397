#include "platform/http/curl_perform.h"

#include <mutex>

namespace quarvel::http_detail {

namespace {
// The longest a set cancel flag goes unseen while curl waits for the network.
constexpr int kCancelLookMs = 50;

// curl and its TLS library are set up as the program loads, on its first thread, rather than on
// the first worker to fetch something: the set-up leaves state with the thread that runs it, and
// a worker may still be winding down a transfer as the program ends.
const bool curl_set_up = [] {
    init_curl_once();
    return true;
}();
}  // namespace

void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLcode perform(CURL* easy, const std::atomic<bool>* cancel) {
    if (!cancel) return curl_easy_perform(easy);
    if (cancel->load()) return CURLE_ABORTED_BY_CALLBACK;
    CURLM* multi = curl_multi_init();
    if (!multi) return CURLE_OUT_OF_MEMORY;
    const CURLcode code = perform_on(
        multi, easy, [cancel] { return cancel->load(); }, kCancelLookMs);
    curl_multi_cleanup(multi);
    return code;
}

CURLcode perform_on(CURLM* multi, CURL* easy, const std::function<bool()>& stop, int poll_ms) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode code = CURLE_FAILED_INIT;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) break;
        bool done = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
                done = true;
            }
        }
        // Nothing runs and nothing was reported: never wait on a transfer that is gone.
        if (done || running == 0) break;
        if (stop()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // A wait that failed would fail again at once: end rather than spin.
        if (curl_multi_poll(multi, nullptr, 0, poll_ms, nullptr) != CURLM_OK) break;
    }
    curl_multi_remove_handle(multi, easy);
    return code;
}

}  // namespace quarvel::http_detail
