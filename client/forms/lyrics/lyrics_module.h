#pragma once
// The desktop lyrics' start hook, run before the main window is loaded.
//
// On the programs' original desktop this started the drawing library and
// registered the lyrics window's class. Here the toolkit the form runtime
// starts draws the pictures and a LayeredWindow needs no class, so the hook
// and its two steps have nothing left to do; they stay so the start-up
// sequence keeps its shape.

namespace quarvel {

// Returns 0, as every start hook does.
int init_lyrics_module();
void register_lyrics_window_class();
void start_gdiplus();

}  // namespace quarvel
