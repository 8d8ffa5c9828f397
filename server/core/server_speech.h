#pragma once
// The server's spoken announcements and its speech token, without widgets: the token is fetched
// on a worker and logged when it arrives; an announcement stops the request and progress clocks,
// speaks through the media player and, once heard, brings the clocks back (only while the
// service runs) before the song goes on. Playback reaches it as its SongAnnouncer, the voice
// panel through preview, the voice and the keys. After start-up it is the one writer of the
// voice, the keys and the token in the globals. Window thread only.

#include <functional>
#include <memory>
#include <string>

#include "base/window_thread.h"
#include "platform/runtime/continuation.h"
#include "platform/runtime/worker_pool.h"
#include "server/core/playback.h"
#include "server/core/speech_announcer.h"

namespace quarvel {

class LinkService;
class MediaPlayer;
class ServerView;
struct ServerGlobals;

struct ServerSpeechOptions {
    // Where the synthesised audio waits while it plays; empty: the system's temporary folder.
    std::filesystem::path temp_folder;
    // How long after its length an announcement ends without the media's end notice.
    int end_grace_ms = 2000;
};

class ServerSpeech : public SongAnnouncer {
  public:
    // Reads the keys, the token, the voice and the speech hosts from `globals`; logs to `view`
    // and tells it when speaking() changes; stops playback's clocks while it speaks and brings
    // them back only while `link` runs. The media player must outlive this object.
    ServerSpeech(ServerGlobals& globals, ServerView& view, LinkService& link, Playback& playback,
                 MediaPlayer& media, WindowPoster poster, ServerSpeechOptions options = {});
    ~ServerSpeech() override;
    ServerSpeech(const ServerSpeech&) = delete;
    ServerSpeech& operator=(const ServerSpeech&) = delete;

    // ---- The token ----
    // Fetches a token for the saved accessKeyId and accessKeySecret on a worker. When it
    // arrives it replaces the current token (an empty one too) and the log says whether one
    // came. Fetches run one after the other, so the newest ends last.
    void refresh_token();
    bool fetching_token() const { return token_fetches_ != 0; }

    // ---- The voice panel ----
    // The voice chosen in the list (its id); the next announcement speaks with it.
    void set_voice(std::string voice_id);
    // Saved keys: they count from now, and a token is fetched for them.
    void use_keys(std::string appkey, std::string access_key_id, std::string access_key_secret);

    // ---- Announcements ----
    // Whether songs are announced (the announcement switch).
    void set_announcements_on(bool on) { announcements_on_ = on; }
    bool announcements_on() const { return announcements_on_; }

    // Playback's announcement: with announcements on, speaks `text` with the current voice and
    // runs `then` once it has been heard; at once when they are off or another announcement is
    // under way (one at a time: none starts inside another).
    void announce(const std::string& text, std::function<void()> then) override;
    // Speaks the preview text with the saved appkey and the current token. False when another
    // announcement is under way (nothing starts).
    bool preview();

    // Ends what is being said and drops what was to follow it. cancel_announcement() brings the
    // clocks back (while the service runs); stop_announcement() leaves them as they are (the
    // service stopped or the window closes).
    void cancel_announcement() override;
    void stop_announcement() override;

    // The view hears of every change as ServerChange::Speaking (the preview button follows it).
    bool speaking() const { return announcer_->busy(); }

    SpeechAnnouncer& announcer() { return *announcer_; }

  private:
    // Stops the two clocks and speaks; `then` runs after the clocks came back. False: refused.
    bool speak(const std::string& text, std::function<void()> then);
    void clocks_back();
    void notify();

    ServerGlobals& globals_;
    ServerView& view_;
    LinkService& link_;
    Playback& playback_;
    bool announcements_on_ = false;
    int token_fetches_ = 0;
    runtime::Lifetime lifetime_;
    // One thread: token fetches answer in the order they were made.
    runtime::WorkerPool token_worker_;
    runtime::WorkerPool speech_workers_;
    std::unique_ptr<SpeechAnnouncer> announcer_;
};

}  // namespace quarvel
