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
    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        curl_multi_cleanup(multi);
        return CURLE_FAILED_INIT;
    }
    CURLcode code = CURLE_ABORTED_BY_CALLBACK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                code = message->data.result;
                done = true;
            }
        }
        if (done) break;
        if (running == 0) {
            // Nothing runs and nothing was reported: never wait on a transfer that is gone.
            code = CURLE_FAILED_INIT;
            break;
        }
        if (cancel->load()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kCancelLookMs, nullptr);
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return code;
}

}  // namespace quarvel::http_detail
