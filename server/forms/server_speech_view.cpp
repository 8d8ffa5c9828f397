#include "server/forms/server_speech_view.h"

#include "server/core/voice_panel_rules.h"
#include "server/core/voices.h"
#include "server/forms/server_main_names.h"

namespace quarvel {

namespace n = server_names;

ServerSpeechView::ServerSpeechView(ServerMainWindow& window, ServerSpeech& speech)
    : window_(window),
      speech_(speech),
      voices_(window.form().combo(n::kVoiceCombo)),
      appkey_(window.form().edit(n::kAppkeyEdit)),
      key_id_(window.form().edit(n::kKeyIdEdit)),
      key_secret_(window.form().edit(n::kKeySecretEdit)),
      announce_(window.form().slide_switch(n::kAnnounceSwitch)),
      preview_(window.form().button(n::kPreviewVoiceButton)) {
    speech_.set_announcements_on(announce_.on());
    bind_controls();
    show_speaking(speech_.speaking());
    // Keys read from sys.ini at start-up: a token is fetched for them.
    if (!window_.globals().speech.appkey.empty()) speech_.refresh_token();
}

void ServerSpeechView::bind_controls() {
    using ui::EventKind;
    using ui::UiEvent;
    const ui::Binding table[] = {
        {n::kVoiceCombo, EventKind::Changed,
         [this](const UiEvent& e) { on_voice_selected(e.argument); }},
        {n::kPreviewVoiceButton, EventKind::Click, [this](const UiEvent&) { preview_voice(); }},
        {n::kSaveVoiceButton, EventKind::Click, [this](const UiEvent&) { save_voice_settings(); }},
        {n::kAnnounceSwitch, EventKind::Changed,
         [this](const UiEvent& e) { on_voice_broadcast_switch(e.argument); }},
    };
    window_.form().bind(table);
}

void ServerSpeechView::show_speaking(bool speaking) {
    // One announcement at a time: no preview while anything is being said.
    preview_.set_enabled(!speaking);
}

void ServerSpeechView::on_voice_selected(int index) {
    if (index < 0 || index >= voices_.item_count()) return;
    speech_.set_voice(voice_name_to_id(voices_.item_text(index)));
}

void ServerSpeechView::preview_voice() {
    // Checked on the edits, spoken with the saved appkey and the current token.
    if (!speech_keys_complete(appkey_.text(), key_id_.text(), key_secret_.text())) return;
    speech_.preview();
}

void ServerSpeechView::save_voice_settings() {
    const std::string appkey = appkey_.text();
    const std::string key_id = key_id_.text();
    const std::string key_secret = key_secret_.text();
    if (!speech_keys_complete(appkey, key_id, key_secret)) return;

    ServerSettings settings = window_.current_settings();
    settings.appkey = appkey;
    settings.access_key_id = key_id;
    settings.access_key_secret = key_secret;
    window_.save_settings(settings);
    speech_.use_keys(appkey, key_id, key_secret);

    ui::FormWindow& form = window_.form();
    form.control(n::kVoicePanel).set_visible(false);
    form.control(n::kShade).set_visible(false);
}

void ServerSpeechView::on_voice_broadcast_switch(int state) {
    ui::Control shade = window_.form().control(n::kShade);
    const VoiceSwitchAction action =
        voice_switch_action(state, window_.globals().speech.appkey, shade.visible());
    if (!action.log_line.empty()) window_.log(action.log_line);
    // Turned on without keys it stays on; the panel opens so they can be entered.
    if (state == 1) announce_.set_on(true);
    if (action.open_panel) {
        shade.set_visible(true);
        window_.form().control(n::kVoicePanel).set_visible(true);
    }
    speech_.set_announcements_on(state == 1);
}

}  // namespace quarvel
