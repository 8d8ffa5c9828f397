#pragma once
// Sets TZ for the life of the object and puts the old value back: the server's clocks must
// give the same UTC times wherever the machine's zone is set.

#include <stdlib.h>
#include <time.h>

#include <string>

namespace quarvel::testing {

class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = ::getenv("TZ")) {
            old_ = old;
            had_ = true;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::string old_;
    bool had_ = false;
};

}  // namespace quarvel::testing
