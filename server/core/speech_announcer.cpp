#include "server/core/speech_announcer.h"

#include <algorithm>

#include "platform/audio/media_player.h"
#include "platform/runtime/worker_pool.h"
#include "server/core/server_globals.h"
#include "server/core/speech_synthesis.h"

namespace quarvel {

// The worker's result: the answer's file, removed when the last holder lets it go (also when
// the continuation is dropped because the announcement was stopped).
struct SpeechAnnouncer::Fetched {
    SpeechAudioFile audio;
};

SpeechAnnouncer::SpeechAnnouncer(MediaPlayer& media, runtime::WorkerPool& workers, ServerView& view,
                                 AnnouncerOptions options)
    : media_(media), workers_(workers), view_(view), options_(std::move(options)) {
    media_.set_end_handler([this] { on_media_end(); });
}

SpeechAnnouncer::~SpeechAnnouncer() {
    stop();
    media_.set_end_handler(nullptr);
}

bool SpeechAnnouncer::speak_text(const SpeechSettings& speech, std::string_view text,
                                 std::string_view voice, int volume, int speech_rate,
                                 int pitch_rate, std::function<void()> then) {
    if (phase_ != Phase::kIdle) return false;
    const std::string url =
        build_tts_url(options_.tts_base, speech.appkey, speech.token, text, kSpeechFormat,
                      kSpeechSampleRate, voice, volume, speech_rate, pitch_rate);
    const bool token_given = !speech.token.empty();
    phase_ = Phase::kFetching;
    then_ = std::move(then);
    workers_.run(
        lifetime_.token(),
        [url, folder = options_.temp_folder] {
            auto fetched = std::make_shared<Fetched>();
            fetched->audio = fetch_speech_audio_file(url, folder);
            return fetched;
        },
        [this, token_given](std::shared_ptr<Fetched> fetched) { on_audio(*fetched, token_given); });
    return true;
}

void SpeechAnnouncer::on_audio(Fetched& fetched, bool token_given) {
    if (phase_ != Phase::kFetching) return;
    SpeechAudioFile& audio = fetched.audio;
    if (audio.result == SpeechAudioFile::Result::kNotWritten) {
        view_.log(kSpeechFileFailedLine);
        finish();
        return;
    }
    // Opening closes whatever the media player held (an earlier announcement, a local song).
    const bool opened =
        audio.result == SpeechAudioFile::Result::kAudio && media_.open(audio.file.path().string());
    const std::int64_t length_ms = opened ? media_.length_ms() : 0;
    phase_ = Phase::kPlaying;
    if (length_ms <= 0 || !media_.play()) {
        // Nothing to hear. With an empty token the failed token fetch has said why already.
        if (token_given) view_.log(kAppkeyWrongLine);
        finish();
        return;
    }
    // The player reads from the open file; the name goes at once.
    audio.file.remove();
    const std::int64_t wait = length_ms + std::max(0, options_.end_grace_ms);
    guard_ = runtime::after(static_cast<int>(std::min<std::int64_t>(wait, 0x7fffffff)),
                            lifetime_.token(), [this] {
                                guard_ = 0;
                                if (phase_ == Phase::kPlaying) finish();
                            });
}

void SpeechAnnouncer::on_media_end() {
    if (phase_ == Phase::kPlaying) finish();
}

void SpeechAnnouncer::finish() {
    if (guard_ != 0) runtime::cancel(guard_);
    guard_ = 0;
    phase_ = Phase::kIdle;
    // Taken out first: "then" may start the next announcement.
    std::function<void()> then = std::move(then_);
    then_ = nullptr;
    if (then) then();
}

void SpeechAnnouncer::stop() {
    if (phase_ == Phase::kIdle) return;
    if (phase_ == Phase::kPlaying) media_.stop();
    if (guard_ != 0) runtime::cancel(guard_);
    guard_ = 0;
    // Drops the synthesis answer still on its way; its file goes with it.
    lifetime_.renew();
    then_ = nullptr;
    phase_ = Phase::kIdle;
}

}  // namespace quarvel
