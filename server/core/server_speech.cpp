#include "server/core/server_speech.h"

#include <utility>

#include "server/core/link_service.h"
#include "server/core/server_globals.h"
#include "server/core/server_view.h"
#include "server/core/speech_synthesis.h"
#include "server/core/speech_token.h"
#include "server/core/voice_panel_rules.h"

namespace quarvel {

namespace {

// Synthesis requests beside the token: one announcement at a time, but a stopped one may still
// be waiting for its answer while the next goes out.
constexpr int kSpeechWorkers = 2;

}  // namespace

ServerSpeech::ServerSpeech(ServerGlobals& globals, ServerView& view, LinkService& link,
                           Playback& playback, MediaPlayer& media, WindowPoster poster,
                           ServerSpeechOptions options)
    : globals_(globals),
      view_(view),
      link_(link),
      playback_(playback),
      token_worker_(poster, 1),
      speech_workers_(poster, kSpeechWorkers) {
    AnnouncerOptions announcer;
    announcer.tts_base = globals_.speech_hosts.tts_base;
    announcer.temp_folder = std::move(options.temp_folder);
    announcer.end_grace_ms = options.end_grace_ms;
    announcer_ =
        std::make_unique<SpeechAnnouncer>(media, speech_workers_, view_, std::move(announcer));
}

ServerSpeech::~ServerSpeech() {
    // Nothing that was to follow an announcement runs once its owner is gone.
    announcer_->stop();
}

// ---- The token -----------------------------------------------------------------------------

void ServerSpeech::refresh_token() {
    const SpeechSettings& speech = globals_.speech;
    ++token_fetches_;
    fetch_speech_token(token_worker_, lifetime_.token(), globals_.speech_hosts.token_base,
                       speech.access_key_id, speech.access_key_secret, [this](std::string token) {
                           --token_fetches_;
                           view_.log(speech_token_log_line(token));
                           globals_.speech.token = std::move(token);
                       });
}

// ---- The voice panel -----------------------------------------------------------------------

void ServerSpeech::set_voice(std::string voice_id) {
    globals_.voice_id = std::move(voice_id);
}

void ServerSpeech::use_keys(std::string appkey, std::string access_key_id,
                            std::string access_key_secret) {
    SpeechSettings& speech = globals_.speech;
    speech.appkey = std::move(appkey);
    speech.access_key_id = std::move(access_key_id);
    speech.access_key_secret = std::move(access_key_secret);
    refresh_token();
}

// ---- Announcements -------------------------------------------------------------------------

bool ServerSpeech::speak(const std::string& text, std::function<void()> then) {
    // A host changed in sys.ini counts from the next announcement.
    announcer_->set_tts_base(globals_.speech_hosts.tts_base);
    const bool started =
        announcer_->speak_text(globals_.speech, text, globals_.voice_id, kSpeechVolume, kSpeechRate,
                               kSpeechPitchRate, [this, then = std::move(then)] {
                                   clocks_back();
                                   notify();
                                   if (then) then();
                               });
    if (!started) return false;
    // Nothing new starts and nothing is sent while the announcement is heard.
    playback_.set_clock_period(0);
    notify();
    return true;
}

void ServerSpeech::announce(const std::string& text, std::function<void()> then) {
    if (!announcements_on_ || !speak(text, then)) {
        if (then) then();
    }
}

bool ServerSpeech::preview() {
    return speak(std::string(kPreviewText), {});
}

void ServerSpeech::clocks_back() {
    // A stopped service keeps its clocks stopped; a running one gets its usual pace back,
    // whatever the clocks stood at before.
    if (!link_.running()) return;
    playback_.set_clock_period(kMainClockPeriod);
}

void ServerSpeech::cancel_announcement() {
    if (!announcer_->busy()) return;
    announcer_->stop();
    clocks_back();
    notify();
}

void ServerSpeech::stop_announcement() {
    if (!announcer_->busy()) return;
    announcer_->stop();
    notify();
}

void ServerSpeech::notify() {
    view_.speaking_changed(speaking());
}

}  // namespace quarvel
