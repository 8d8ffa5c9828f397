// Shows the desktop lyrics over the desktop with a Chinese line half sung in
// one of the colour presets, for a person (or a screenshot) to look at.
//
//   lyrics_show_driver [seconds=5] [preset=4] [progress=50]
//
// Needs a display (DISPLAY, or a virtual one from Xvfb).

#include <QCoreApplication>
#include <QTimer>
#include <cstdlib>

#include "client/core/lyrics/lyrics_settings.h"
#include "client/forms/lyrics/desktop_lyrics.h"
#include "client/forms/lyrics/lyrics_display.h"
#include "client/forms/lyrics/lyrics_handlers.h"
#include "platform/ui/ui_application.h"

int main(int argc, char** argv) {
    using namespace quarvel;
    int seconds = argc > 1 ? std::atoi(argv[1]) : 5;
    int preset = argc > 2 ? std::atoi(argv[2]) : 4;
    int progress = argc > 3 ? std::atoi(argv[3]) : 50;
    int app_argc = 1;
    ui::UiApplication app(app_argc, argv);

    DesktopLyricsDisplay display;
    DesktopLyrics& lyrics = display.lyrics();
    if (!lyrics.create()) return 1;
    lyrics.set_no_close(true);
    LyricsSettings settings;
    apply_saved_lyrics_settings(display, settings);
    apply_lyrics_font_size(display, settings, 30);  // "50"
    apply_colour_preset(display, settings, preset);
    lyrics.set_text("让我们荡起双桨 - 小船儿推开波浪", progress);
    lyrics.show();

    QTimer::singleShot(seconds * 1000, [] { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}
