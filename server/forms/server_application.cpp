#include "server/forms/server_application.h"

#include <utility>

#include "platform/runtime/window_poster.h"

namespace quarvel {

namespace {

ServerUpdateOptions update_options(ServerUpdateOptions options, const WindowPoster& poster) {
    if (!options.poster) options.poster = poster;
    return options;
}

}  // namespace

ServerApplication::ServerApplication(ServerGlobals& globals, ServerApplicationOptions options)
    : ServerApplication(globals, options,
                        options.poster ? options.poster : runtime::make_window_poster(),
                        options.time ? *options.time : system_server_time(),
                        options.media ? *options.media : *globals.media_player) {}

ServerApplication::ServerApplication(ServerGlobals& globals, ServerApplicationOptions& options,
                                     WindowPoster poster, const ServerTime& time,
                                     MediaPlayer& media)
    : update_(update_options(std::move(options.update), poster)),
      stop_watch_([this] { end_program(); }),
      fetcher_(poster),
      link_service_(globals, *this, poster, std::move(options.link), time),
      playback_(globals, *this, link_service_,
                options.player ? std::move(options.player)
                               : make_audio_song_player(*globals.audio_player),
                poster, time),
      timed_tasks_(*this, link_service_, playback_, media, time),
      speech_(globals, *this, link_service_, playback_, media, poster, std::move(options.speech)),
      window_(globals, std::move(options.window), this, &update_),
      link_view_(window_, link_service_),
      playback_view_(window_, playback_),
      task_view_(window_, timed_tasks_),
      speech_view_(window_, speech_),
      account_(window_, link_service_, fetcher_, poster) {
    link_service_.set_player(&playback_);
    playback_.set_local_songs(&timed_tasks_);
    playback_.set_announcer(&speech_);
}

ServerApplication::~ServerApplication() {
    if (!window_.form().closed()) window_.close_main_window();
    playback_.set_announcer(nullptr);
    playback_.set_local_songs(nullptr);
    link_service_.set_player(nullptr);
}

bool ServerApplication::start() {
    update_.main_window_started(window_);
    if (window_.form().closed()) return false;
    window_.show();
    return true;
}

void ServerApplication::end_program() {
    update_.end_program();
}

// ---- What the cores say --------------------------------------------------------------------

void ServerApplication::log(std::string_view line) {
    window_.log(line);
}

void ServerApplication::changed(ServerChange what) {
    switch (what) {
        case ServerChange::Users:
        case ServerChange::Requests:
        case ServerChange::Running:
        case ServerChange::OnlineCount:
        case ServerChange::SkipNotice:
            link_view_.show(what);
            return;
        case ServerChange::SongShown:
        case ServerChange::Picture:
        case ServerChange::Progress:
        case ServerChange::PauseButton:
        case ServerChange::RandomPlay:
            playback_view_.show(what);
            return;
        case ServerChange::Tasks:
        case ServerChange::TaskFile:
            task_view_.show(what);
            return;
        case ServerChange::Speaking:
            speech_view_.show_speaking();
            return;
    }
}

void ServerApplication::sound_card_failure() {
    link_view_.sound_card_failure();
}

// ---- What the window asks ------------------------------------------------------------------

StreamState ServerApplication::player_state() {
    return playback_.player_state();
}

void ServerApplication::main_window_closing() {
    playback_.set_clock_period(0);
    // An owned window does not outlive its owner.
    account_.close_login_window();
    // The service stops before the audio library goes, so no client event can reach a player
    // whose library is already freed; what is being said stops before it too.
    link_service_.stop_link();
    speech_.stop_announcement();
    playback_.close_output();
}

}  // namespace quarvel
