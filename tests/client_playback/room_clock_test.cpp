// Where the room is, from positions that came late, answers to questions, pauses and a room
// whose own sound slipped.
#include "client/core/playback/room_clock.h"

#include <gtest/gtest.h>

namespace quarvel {
namespace {

using std::chrono::milliseconds;
using Time = RoomClock::Time;

// One byte a millisecond keeps the figures readable.
constexpr std::int64_t kRate = 1000;

Time at(int ms) {
    return Time{} + milliseconds(ms);
}

TEST(RoomClockTest, AStartPlaysOnWithTimeAndAPauseHoldsIt) {
    RoomClock room;
    EXPECT_FALSE(room.known());
    EXPECT_EQ(room.position_at(at(0), kRate), std::nullopt);
    room.restart(5000, at(1000));
    EXPECT_EQ(room.position_at(at(1000), kRate), 5000);
    EXPECT_EQ(room.position_at(at(3000), kRate), 7000);
    room.pause(at(3000));
    EXPECT_TRUE(room.paused());
    EXPECT_EQ(room.position_at(at(9000), kRate), 7000);
    // A seek while paused is where it resumes.
    room.restart(2000, at(9500));
    EXPECT_EQ(room.position_at(at(10000), kRate), 2000);
    room.resume(at(10000));
    EXPECT_EQ(room.position_at(at(10500), kRate), 2500);
    room.resume(at(11000));
    EXPECT_EQ(room.position_at(at(11000), kRate), 3000) << "a second resume changes nothing";
}

// Each position says the room is at least there; a late one does not pull it back, and one
// that was asked for and answered at once holds it from above.
TEST(RoomClockTest, TheFreshestPositionCountsAndALateOneDoesNotPullTheRoomBack) {
    RoomClock room;
    // Asked at 1000 and answered at 1002: the room was at 1001 somewhere in there.
    room.add(1001, at(1000), at(1002));
    EXPECT_EQ(room.position_at(at(2000), kRate), 1999);
    // Held up 40 ms on its way: it says 1960 by now, which the one before already passed.
    room.add(1500, at(1490), at(1540));
    EXPECT_EQ(room.position_at(at(2000), kRate), 1999);
    // One nobody here asked for, come at once.
    room.add(2005, std::nullopt, at(2000));
    EXPECT_EQ(room.position_at(at(2000), kRate), 2005);
}

// The room's own output stood still: a quick answer puts the room further back than the
// positions before it allow (or further on). Those go, and the room is where the answer says.
TEST(RoomClockTest, AQuickAnswerThatDisagreesWithTheOthersMeansTheRoomSlipped) {
    struct Case {
        const char* what;
        std::int64_t position;  // asked at 2000
        int answered_at;
        std::int64_t room_at_3000;
    };
    for (const Case c : {Case{"100 ms back, answered in 2 ms", 1900, 2002, 2898},
                         Case{"60 ms on, answered in 2 ms", 2060, 2002, 3058},
                         // 30 ms back, but the answer was reckoned 48 ms after the question: as
                         // late an answer from a room that did not slip would say as much.
                         Case{"an answer that could be late", 2018, 2050, 3000}}) {
        SCOPED_TRACE(c.what);
        RoomClock room;
        room.restart(0, at(0));
        room.add(1000, at(999), at(1000));
        room.add(c.position, at(2000), at(c.answered_at));
        EXPECT_EQ(room.position_at(at(3000), kRate), c.room_at_3000);
    }
}

TEST(RoomClockTest, ANewSongForgetsTheOldPlaceAndItsPause) {
    RoomClock room;
    room.restart(50000, at(0));
    room.pause(at(100));
    room.forget();
    EXPECT_FALSE(room.known());
    EXPECT_FALSE(room.paused());
    EXPECT_EQ(room.position_at(at(5000), kRate), std::nullopt);
    room.add(40000, std::nullopt, at(5000));
    EXPECT_EQ(room.position_at(at(5500), kRate), 40500);
}

TEST(RoomClockTest, OldPositionsAreLetGo) {
    RoomClock room;
    // An answer that made the room seem further on than it was, long ago.
    room.add(1050, at(1000), at(1000));
    room.add(1000 + 20000, std::nullopt, at(21000));
    EXPECT_EQ(room.position_at(at(21000), kRate), 21000);
}

}  // namespace
}  // namespace quarvel
