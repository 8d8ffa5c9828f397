// Whether the toolkit would find a display to open windows on, asked before it starts: the
// environment a terminal user may have, one case per row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ui/ui_application.h"

namespace quarvel::ui {
namespace {

// Sets the three variables for the life of the object, and puts them back after.
class DisplayEnvironment {
  public:
    DisplayEnvironment(const char* platform, const char* x11, const char* wayland) {
        for (int i = 0; i < 3; ++i) {
            const char* before = std::getenv(kNames[i]);
            saved_[i] = before ? std::optional<std::string>(before) : std::nullopt;
        }
        set(0, platform);
        set(1, x11);
        set(2, wayland);
    }
    ~DisplayEnvironment() {
        for (int i = 0; i < 3; ++i) set(i, saved_[i] ? saved_[i]->c_str() : nullptr);
    }

  private:
    static void set(int i, const char* value) {
        if (value) {
            ::setenv(kNames[i], value, 1);
        } else {
            ::unsetenv(kNames[i]);
        }
    }
    static constexpr const char* kNames[3] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    std::optional<std::string> saved_[3];
};

TEST(MissingDisplay, SaysWhatIsMissingOnlyWhenThePlatformNeedsADisplayThatIsNotNamed) {
    struct Case {
        const char* platform;
        const char* x11;
        const char* wayland;
        const char* missing;  // what the line names in its brackets; nullptr: nothing missing
    };
    const Case cases[] = {
        {nullptr, ":1", nullptr, nullptr},
        {nullptr, nullptr, "wayland-0", nullptr},
        {nullptr, nullptr, nullptr, "DISPLAY 和 WAYLAND_DISPLAY 都没有设置"},
        {nullptr, "", "", "DISPLAY 和 WAYLAND_DISPLAY 都没有设置"},
        {"offscreen", nullptr, nullptr, nullptr},
        {"minimal", nullptr, nullptr, nullptr},
        {"xcb", ":1", nullptr, nullptr},
        {"xcb", nullptr, "wayland-0",
         "QT_QPA_PLATFORM=xcb 需要的 DISPLAY 或 WAYLAND_DISPLAY 没有设置"},
        {"wayland", nullptr, "wayland-0", nullptr},
        {"wayland-egl", nullptr, nullptr,
         "QT_QPA_PLATFORM=wayland-egl 需要的 DISPLAY 或 WAYLAND_DISPLAY 没有设置"},
        // A list is tried in turn; an entry may carry its options.
        {"wayland;xcb", ":1", nullptr, nullptr},
        {"xcb:nograb;offscreen", nullptr, nullptr, nullptr},
        {"wayland;xcb", nullptr, nullptr,
         "QT_QPA_PLATFORM=wayland;xcb 需要的 DISPLAY 或 WAYLAND_DISPLAY 没有设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform ? c.platform : "(unset)") +
                     " DISPLAY=" + (c.x11 ? c.x11 : "(unset)"));
        DisplayEnvironment environment(c.platform, c.x11, c.wayland);
        const std::string line = missing_display();
        if (!c.missing) {
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_EQ(line.substr(0, line.find("）") + 3),
                  std::string("无法打开窗口：没有图形显示（") + c.missing + "）");
        EXPECT_NE(line.find("Xvfb :1 & export DISPLAY=:1"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace quarvel::ui
