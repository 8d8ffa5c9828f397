#pragma once
// How the web transfers run a prepared curl handle: curl is set up once per process, and a
// transfer that can be cancelled looks at its flag every few tens of milliseconds, so closing
// a window finds its workers gone at once instead of up to a second later, while curl waits.

#include <curl/curl.h>

#include <atomic>
#include <functional>

namespace quarvel::http_detail {

void init_curl_once();

// Runs `easy` to its end, as curl_easy_perform does. With a `cancel` flag, a set flag ends
// the transfer within about 50 ms with CURLE_ABORTED_BY_CALLBACK.
CURLcode perform(CURL* easy, const std::atomic<bool>* cancel);

// Runs `easy` on `multi` to its end, then takes it off `multi` again. `stop` is asked after
// each step of curl's and at least every `poll_ms` while curl waits for the network (sooner
// when someone calls curl_multi_wakeup on `multi`); once it says yes the transfer ends with
// CURLE_ABORTED_BY_CALLBACK.
CURLcode perform_on(CURLM* multi, CURL* easy, const std::function<bool()>& stop, int poll_ms);

}  // namespace quarvel::http_detail
