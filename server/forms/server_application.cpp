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
      link_service_(globals, *this, playback_, poster, std::move(options.link), time),
      playback_(globals, *this, link_service_, speech_, timed_tasks_,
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
      account_(window_, link_service_, fetcher_, poster) {}

ServerApplication::~ServerApplication() {
    if (!window_.form().closed()) window_.close_main_window();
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

void ServerApplication::sound_card_failure() {
    link_view_.sound_card_failure();
}

void ServerApplication::running_changed(bool running) {
    link_view_.show_running(running);
}

void ServerApplication::online_count_changed(int count) {
    link_view_.show_online_count(count);
}

void ServerApplication::user_joined(int row, const OnlineUser& user) {
    link_view_.user_joined(row, user);
}

void ServerApplication::user_left(int row) {
    link_view_.user_left(row);
}

void ServerApplication::user_changed(int row, const OnlineUser& user) {
    link_view_.user_changed(row, user);
}

void ServerApplication::request_added(int row, const SongRequest& request) {
    link_view_.request_added(row, request);
}

void ServerApplication::request_removed(int row) {
    link_view_.request_removed(row);
}

void ServerApplication::request_moved_to_top(int row) {
    link_view_.request_moved_to_top(row);
}

void ServerApplication::requests_cleared() {
    link_view_.requests_cleared();
}

void ServerApplication::empty_queue_hint_changed(bool shown) {
    link_view_.show_empty_queue_hint(shown);
}

void ServerApplication::skip_notice_changed(std::string_view text) {
    playback_view_.show_skip_notice(text);
}

void ServerApplication::song_shown(std::string_view song_title, std::string_view source_title) {
    playback_view_.show_song(song_title, source_title);
}

void ServerApplication::picture_shown(const Bytes& picture) {
    playback_view_.show_song_picture(picture);
}

void ServerApplication::progress_shown(int slider_position, std::string_view time_text,
                                       std::string_view lyric_line) {
    playback_view_.show_progress(slider_position, time_text, lyric_line);
}

void ServerApplication::pause_button_changed(bool pressed) {
    playback_view_.show_pause_button(pressed);
}

void ServerApplication::random_play_changed(bool on) {
    playback_view_.show_random_play(on);
}

void ServerApplication::tasks_changed(const std::vector<TimedTask>& rows, bool no_task_hint,
                                      std::string_view note) {
    task_view_.show_tasks(rows, no_task_hint, note);
}

void ServerApplication::task_file_changed(std::string_view edit_text) {
    task_view_.show_task_file(edit_text);
}

void ServerApplication::speaking_changed(bool speaking) {
    speech_view_.show_speaking(speaking);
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
