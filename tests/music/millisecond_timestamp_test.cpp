// The music web service's timestamp parameter.
#include "toolkit/music/millisecond_timestamp.h"

#include <gtest/gtest.h>

#include "tests/fakes/time_zone.h"

namespace quarvel {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;
using testing::TimeZone;

// The expected text is the whole seconds followed by exactly three digits of milliseconds, so
// 1651118706005 ms gives "1651118706" then "005". The 42 ms case gives "0" then "042", and that
// "0042" is then filled with zeros to 13 characters.
TEST(MillisecondTimestamp, SecondsThenThreeDigitsOfMilliseconds) {
    const system_clock::time_point moment{milliseconds(1651118706005)};
    // The same moment must read alike under each zone, so the text depends only on the clock value
    // and not on local time.
    for (const char* zone : {"CST-8", "UTC0", "EST5EDT"}) {
        TimeZone tz(zone);
        EXPECT_EQ(make_millisecond_timestamp(moment), "1651118706005") << zone;
    }
    EXPECT_EQ(make_millisecond_timestamp(system_clock::time_point{milliseconds(1651118706120)}),
              "1651118706120");
    // Short texts are filled up to 13 characters.
    EXPECT_EQ(make_millisecond_timestamp(system_clock::time_point{milliseconds(42)}),
              "0042000000000");
    EXPECT_GE(make_millisecond_timestamp().size(), 13u);
}

}  // namespace
}  // namespace quarvel
