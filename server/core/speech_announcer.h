#pragma once
// Speaks one text before a song: the synthesis request runs on a worker, its MP3 plays through
// the media player, and the caller's "then" runs once the announcement has been heard (the
// media's end notice, or its length and a little grace when the notice never comes). Nothing
// waits in a nested event loop: speak_text returns at once. Window thread only.
//
// One announcement at a time: while one is under way, speak_text refuses another. stop()
// (service stopped, window closing) ends the one under way and drops its "then": the work that
// was to follow it belongs to a service or window that is going away. The announcer owns the
// media player's end notice while it exists.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/runtime/continuation.h"
#include "server/core/server_view.h"
#include "server/core/speech_hosts.h"

namespace quarvel {

class MediaPlayer;
struct SpeechSettings;
namespace runtime {
class WorkerPool;
}

inline constexpr std::string_view kAppkeyWrongLine = "【系统】项目appkey错误，请重新输入！";
inline constexpr std::string_view kSpeechFileFailedLine = "【系统】语音播报失败：临时文件无法写入";

struct AnnouncerOptions {
    std::string tts_base = std::string(kDefaultSpeechTtsHost);
    // Where the synthesised audio waits while it plays; empty: the system's temporary folder.
    std::filesystem::path temp_folder;
    // How long after the announcement's length the caller goes on without the end notice.
    int end_grace_ms = 2000;
};

class SpeechAnnouncer {
  public:
    enum class Phase {
        kIdle,      // nothing under way
        kFetching,  // the synthesis request is out
        kPlaying,   // the announcement plays
    };

    // The operator's log lines go to `view`.
    SpeechAnnouncer(MediaPlayer& media, runtime::WorkerPool& workers, ServerView& view,
                    AnnouncerOptions options);
    ~SpeechAnnouncer();
    SpeechAnnouncer(const SpeechAnnouncer&) = delete;
    SpeechAnnouncer& operator=(const SpeechAnnouncer&) = delete;

    // Starts speaking `text` with the saved appkey and the current token of `speech`. True:
    // `then` runs later on the window thread, once, when the announcement ended or could not be
    // had (no answer, an answer that is no audio - logged with a non-empty token -, a file that
    // does not play), unless stop() comes first. False: another announcement is under way;
    // nothing starts and `then` is not kept.
    bool speak_text(const SpeechSettings& speech, std::string_view text, std::string_view voice,
                    int volume, int speech_rate, int pitch_rate, std::function<void()> then);

    // Ends what is under way without running its "then". Nothing happens when idle.
    void stop();

    Phase phase() const { return phase_; }
    bool busy() const { return phase_ != Phase::kIdle; }

    // A new synthesis host from the settings; takes effect with the next announcement.
    void set_tts_base(std::string tts_base) { options_.tts_base = std::move(tts_base); }

  private:
    struct Fetched;
    void on_audio(Fetched& fetched, bool token_given);
    void on_media_end();
    void finish();

    MediaPlayer& media_;
    runtime::WorkerPool& workers_;
    ServerView& view_;
    AnnouncerOptions options_;
    Phase phase_ = Phase::kIdle;
    std::function<void()> then_;
    int guard_ = 0;  // continuation that goes on without the end notice
    // Renewed by stop(): a synthesis answer or guard of a stopped announcement is dropped.
    runtime::Lifetime lifetime_;
};

}  // namespace quarvel
