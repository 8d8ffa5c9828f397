#include "client/forms/lyrics/lyrics_module.h"

namespace quarvel {

void start_gdiplus() {}

void register_lyrics_window_class() {
    start_gdiplus();
}

int init_lyrics_module() {
    register_lyrics_window_class();
    return 0;
}

}  // namespace quarvel
