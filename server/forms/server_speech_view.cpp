// The main window as the view of spoken announcements: the voice panel, the announcement switch
// and the preview button that follows what is being said.
#include "server/forms/server_speech_view.h"

#include <utility>

#include "server/core/voice_panel_rules.h"
#include "server/core/voices.h"
#include "server/forms/server_main_names.h"

namespace quarvel {

namespace n = server_names;

std::unique_ptr<ServerSpeech> make_server_speech(ServerMainWindow& window, LinkService& link,
                                                 Playback& playback, MediaPlayer& media,
                                                 WindowPoster poster, ServerSpeechOptions options) {
    auto speech = std::make_unique<ServerSpeech>(window.globals(), window, link, playback, media,
                                                 std::move(poster), std::move(options));
    playback.set_announcer(speech.get());
    // The window's close stops a preview as well as an announcement, before the audio goes.
    auto free_audio = window.hooks().free_audio_library;
    window.hooks().free_audio_library = [s = speech.get(), free_audio](ServerMainWindow& w) {
        s->stop();
        if (free_audio) free_audio(w);
    };
    window.attach_speech(*speech);
    return speech;
}

void ServerMainWindow::attach_speech(ServerSpeech& speech) {
    speech_ = &speech;
    speech_->set_announcements_on(form_->slide_switch(n::kAnnounceSwitch).on());
    bind_speech_controls();
    show_speaking();
    if (speech_token_wanted_) {
        speech_token_wanted_ = false;
        speech_->refresh_token();
    }
}

void ServerMainWindow::bind_speech_controls() {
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
    form_->bind(table);
}

void ServerMainWindow::show_speaking() {
    // One announcement at a time: no preview while anything is being said.
    form_->button(n::kPreviewVoiceButton).set_enabled(!speech_ || !speech_->speaking());
}

void ServerMainWindow::on_voice_selected(int index) {
    ui::Combo voices = form_->combo(n::kVoiceCombo);
    if (index < 0 || index >= voices.item_count()) return;
    if (speech_) speech_->set_voice(voice_name_to_id(voices.item_text(index)));
}

void ServerMainWindow::preview_voice() {
    if (!speech_) return;
    // Checked on the edits, spoken with the saved appkey and the current token.
    if (!speech_keys_complete(form_->edit(n::kAppkeyEdit).text(), form_->edit(n::kKeyIdEdit).text(),
                              form_->edit(n::kKeySecretEdit).text())) {
        return;
    }
    speech_->preview();
}

void ServerMainWindow::save_voice_settings() {
    const std::string appkey = form_->edit(n::kAppkeyEdit).text();
    const std::string key_id = form_->edit(n::kKeyIdEdit).text();
    const std::string key_secret = form_->edit(n::kKeySecretEdit).text();
    if (!speech_keys_complete(appkey, key_id, key_secret)) return;

    ServerSettings settings = current_settings();
    settings.appkey = appkey;
    settings.access_key_id = key_id;
    settings.access_key_secret = key_secret;
    if (!options_.settings_file.empty()) {
        if (keep_settings_file_) {
            // What it held would be lost: the keys count for this run only.
            log("【系统】sys.ini 启动时无法读取，语音配置仅在本次运行中生效，未写入文件");
        } else {
            write_server_settings(options_.settings_file, secrets_, settings,
                                  [this](const std::string& line) { log(line); });
        }
    }

    if (speech_) speech_->use_keys(appkey, key_id, key_secret);

    form_->control(n::kVoicePanel).set_visible(false);
    form_->control(n::kShade).set_visible(false);
}

void ServerMainWindow::on_voice_broadcast_switch(int state) {
    ui::Control shade = form_->control(n::kShade);
    const VoiceSwitchAction action =
        voice_switch_action(state, globals_.speech.appkey, shade.visible());
    if (!action.log_line.empty()) log(action.log_line);
    // Turned on without keys it stays on; the panel opens so they can be entered.
    if (state == 1) form_->slide_switch(n::kAnnounceSwitch).set_on(true);
    if (action.open_panel) {
        shade.set_visible(true);
        form_->control(n::kVoicePanel).set_visible(true);
    }
    if (speech_) speech_->set_announcements_on(state == 1);
}

}  // namespace quarvel
