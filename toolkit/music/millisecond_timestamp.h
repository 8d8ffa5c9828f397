#pragma once
// The "timestamp" parameter of the music web service's calls: milliseconds since 1970 as at
// least 13 digits, so that no cache in between answers a call with an old reply.

#include <chrono>
#include <string>

namespace quarvel {

// The whole seconds since 1970-01-01 00:00 UTC, then the milliseconds as three digits, then
// "0" until the text has 13 characters. The no-argument form takes the current time.
std::string make_millisecond_timestamp(std::chrono::system_clock::time_point when);
std::string make_millisecond_timestamp();

}  // namespace quarvel
