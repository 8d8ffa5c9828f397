// The server's start-up order: the start hooks that run before the main window loads.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "server/forms/server_main.h"
#include "toolkit/audio/audio_player.h"

namespace quarvel {
namespace {

TEST(ServerStartUp, TheAudioLibraryIsInstalledBeforeTheModuleHooks) {
    std::vector<std::string_view> names;
    for (const StartHook& hook : server_start_hooks()) {
        names.push_back(hook.name);
        EXPECT_EQ(hook.run(), 0) << hook.name;
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"install_audio_library", "init_module_b",
                                                    "init_module_c"}));
    EXPECT_EQ(server_start_hooks().front().run, &install_audio_library);
}

}  // namespace
}  // namespace quarvel
