#pragma once
// The spoken announcements on the main window: the voice panel (voices, preview, saving the
// keys), the announcement switch, and the preview button that follows what is being said.

#include "platform/ui/controls.h"
#include "server/core/server_speech.h"
#include "server/forms/server_main_window.h"

namespace quarvel {

class ServerSpeechView {
  public:
    // Announcements follow the switch from now on; binds the voice panel, and fetches a token
    // for the keys sys.ini held at start-up.
    ServerSpeechView(ServerMainWindow& window, ServerSpeech& speech);
    ServerSpeechView(const ServerSpeechView&) = delete;
    ServerSpeechView& operator=(const ServerSpeechView&) = delete;

    // The preview button follows what is being said: one announcement at a time.
    void show_speaking(bool speaking);

    void on_voice_selected(int index);
    void preview_voice();
    // Writes sys.ini (unless it could not be read at start-up), takes the three keys, fetches
    // a token for them and closes the panel; nothing at all with a key edit empty.
    void save_voice_settings();
    void on_voice_broadcast_switch(int state);

  private:
    void bind_controls();

    ServerMainWindow& window_;
    ServerSpeech& speech_;
    ui::Combo voices_;
    ui::Edit appkey_;
    ui::Edit key_id_;
    ui::Edit key_secret_;
    ui::SlideSwitch announce_;
    ui::SuperButton preview_;
};

}  // namespace quarvel
