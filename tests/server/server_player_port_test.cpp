// The link service's view of the audio player, over the real player with the null sink.
#include "server/core/server_player_port.h"

#include <gtest/gtest.h>

#include "server/core/server_globals.h"

namespace quarvel {
namespace {

TEST(ServerPlayerPort, WithNoSongTheStreamReadsStoppedAndStoppingIsHarmless) {
    std::unique_ptr<ServerGlobals> globals = create_server_globals();
    ServerPlayerPort port = audio_player_port(*globals);
    ASSERT_TRUE(port.init());
    EXPECT_EQ(port.state(), 0);
    port.stop_stream();
    port.free();
    free_server_globals(globals);
}

TEST(ServerPlayerPort, WithoutAPlayerEveryCallReportsFailureOrStopped) {
    ServerGlobals globals;  // no audio player made
    ServerPlayerPort port = audio_player_port(globals);
    EXPECT_FALSE(port.init());
    EXPECT_EQ(port.state(), 0);
    EXPECT_EQ(port.position(), 0);
    port.stop_stream();
    port.free();
}

}  // namespace
}  // namespace quarvel
