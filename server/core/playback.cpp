#include "server/core/playback.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <utility>

#include "server/core/lyric_line.h"
#include "server/core/play_progress.h"
#include "server/core/server_globals.h"
#include "toolkit/json/json_document.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"
#include "toolkit/music/song_detail.h"

namespace quarvel {

namespace {

namespace n = link_name;

// The floor comment follows the hot comment after this wait.
constexpr int kFloorCommentDelayMs = 600;
// A radio list that cannot be had is asked for again after this wait, doubled after each
// further failure up to the cap, instead of on every tick.
constexpr int kRadioRetryFirstMs = 2000;
constexpr int kRadioRetryMaxMs = 60000;
// Web calls beside the stream: picture, lyrics, comments, radio list.
constexpr int kCallWorkers = 3;

constexpr std::string_view kNoLyricsShown = "当前暂无歌词";
constexpr std::string_view kLyricsDoNotScroll = "当前歌词不支持滚动.";
constexpr std::string_view kTimeReset = "00:00 | 00:00";

// What the stream worker brings back: the stream, and the song's length when it had to ask.
struct StreamAnswer {
    SongPlayer::Stream stream = 0;
    std::int64_t length_ms = 0;
};

}  // namespace

Playback::Playback(ServerGlobals& globals, ServerView& view, PlaybackLink& link,
                   SongAnnouncer& announcer, LocalSongPort& local_songs,
                   std::shared_ptr<SongPlayer> player, WindowPoster poster, const ServerTime& time)
    : globals_(globals),
      view_(view),
      link_(link),
      announcer_(announcer),
      local_songs_(local_songs),
      time_(time),
      player_(std::move(player)),
      start_worker_(poster, 1),
      call_workers_(poster, kCallWorkers) {
    request_clock_.set_handler([this] { on_request_clock(); });
    progress_clock_.set_handler([this] { on_progress_clock(); });
}

Playback::~Playback() = default;

void Playback::set_clock_period(int ms) {
    // While the clocks stood still (an announcement, a local song) the song was not playing.
    counted_at_ = time_.steady_now();
    request_clock_.set_period(ms);
    progress_clock_.set_period(ms);
}

// ---- The service ---------------------------------------------------------------------------

void Playback::service_started() {
    set_clock_period(kMainClockPeriod);
    request_flag_ = 1;
}

bool Playback::open_output() {
    return player_->init();
}

AudioOutputInUse Playback::output_in_use() {
    return player_->output_in_use();
}

std::string Playback::output_failure() {
    return player_->output_failure();
}

std::int64_t Playback::play_position() {
    return player_->position(current_stream());
}

MusicCallContext Playback::call_context() const {
    return MusicCallContext{globals_.music_host.base_url(), globals_.account.cookie};
}

void Playback::show_song() {
    view_.song_shown(strip_.song_title, strip_.source_title);
}

void Playback::show_picture() {
    view_.picture_shown(strip_.picture);
}

void Playback::show_progress() {
    view_.progress_shown(strip_.slider_position, strip_.time_text, strip_.lyric_line);
}

void Playback::show_pause_button() {
    view_.pause_button_changed(strip_.pause_pressed);
}

void Playback::set_skip_notice(std::string text) {
    skip_notice_ = std::move(text);
    view_.skip_notice_changed(skip_notice_);
}

Playback::Stream Playback::current_stream() const {
    return globals_.now_playing.stream;
}

StreamState Playback::player_state() {
    return player_->state(current_stream());
}

// ---- The request clock ---------------------------------------------------------------------

void Playback::on_request_clock() {
    // A song past its time has ended: this tick goes on as after its end.
    end_song_past_its_time();
    if (link_.queued_requests() != 0) {
        // One song starts at a time: while a stream is being made, nothing else begins. After a
        // request the next one waits for the stop; a paused random song holds the queue until it
        // is resumed.
        if (!starting() && (request_flag_ == 1 ? player_state() == StreamState::stopped
                                               : player_state() != StreamState::paused)) {
            play_request(0);
            request_flag_ = 1;
        }
    }
    link_.queue_looked_at();
    if (link_.queued_requests() == 0) {
        if (random_on_ && !starting() && player_state() == StreamState::stopped) {
            play_random_song();
            request_flag_ = 0;
        }
    }
}

// ---- Starting a song -----------------------------------------------------------------------

void Playback::play_request(int row) {
    // The player is not open while the service is stopped: the row stays where it is.
    if (!link_.running()) return;
    // The row leaves the list on screen now; the listeners get the queue once the song runs.
    std::optional<SongRequest> taken = link_.take_request(row);
    if (!taken) return;
    SongRequest& r = *taken;
    set_skip_notice("当前播放歌曲来自" + r.requester + "点播的：" + r.song_name);
    strip_.source_title = "正在播放点播歌曲";
    begin_start(true, std::move(r.song_id), std::move(r.song_name), std::move(r.artists),
                std::move(r.requester), r.length_ms);
}

void Playback::play_random_song() {
    if (pool_.empty()) {
        // No song in this call: the next tick starts one from the list.
        fetch_radio_list();
        return;
    }
    std::mt19937 random(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> pick(0, pool_.count() - 1);
    const auto k = static_cast<std::size_t>(pick(random));
    std::string song_id = std::move(pool_.song_ids[k]);
    std::string name = std::move(pool_.names[k]);
    std::string artists = std::move(pool_.artists[k]);
    pool_.song_ids.erase(pool_.song_ids.begin() + static_cast<std::ptrdiff_t>(k));
    pool_.names.erase(pool_.names.begin() + static_cast<std::ptrdiff_t>(k));
    pool_.artists.erase(pool_.artists.begin() + static_cast<std::ptrdiff_t>(k));
    set_skip_notice("当前播放歌曲来自系统随机播放的：" + name);
    strip_.source_title = "正在播放随机歌曲";
    // The radio list gives no length: the stream's worker asks the song's detail for it.
    begin_start(false, std::move(song_id), std::move(name), std::move(artists),
                std::string(kRandomRequester), 0);
}

void Playback::begin_start(bool request, std::string song_id, std::string name, std::string artists,
                           std::string requester, std::int64_t length_ms) {
    // A start still on its way gives way to this one.
    cancel_pending_start();
    const int generation = ++generation_;
    const MusicCallContext context = call_context();

    strip_.song_title = name + " - " + artists;
    strip_.picture.clear();
    show_song();
    show_picture();
    call_workers_.run(
        life_.token(), [context, song_id] { return get_song_picture(context, song_id); },
        [this, generation](Bytes picture) {
            if (!showing(generation)) return;
            strip_.picture = std::move(picture);
            show_picture();
        });

    // The song before stops now and its stream goes: one stream per song, never two.
    const Stream previous = current_stream();
    player_->stop(previous);
    player_->free_stream(previous);
    globals_.now_playing.stream = 0;

    PendingStart start;
    start.generation = generation;
    start.request = request;
    start.song_id = song_id;
    start.name = std::move(name);
    start.requester = std::move(requester);
    pending_ = std::move(start);

    std::shared_ptr<SongPlayer> player = player_;
    start_worker_.run(
        life_.token(),
        [context, song_id, player, length_ms] {
            StreamAnswer answer;
            const std::string url = get_song_stream_url(context, song_id, kBitRate);
            answer.stream = url.empty() ? Stream{0} : player->create_stream(url);
            answer.length_ms = length_ms;
            if (answer.stream != 0 && length_ms == 0) {
                SongDetail detail;
                JsonDocument document;
                if (fetch_song_detail(detail, document, context.base_url, song_id))
                    answer.length_ms = detail.length_ms;
            }
            return answer;
        },
        [this, generation](StreamAnswer answer) {
            on_stream_ready(generation, answer.stream, answer.length_ms);
        });
    call_workers_.run(
        life_.token(), [context, song_id] { return get_lyrics(context, song_id); },
        [this, generation](std::string lyrics) { on_lyrics(generation, std::move(lyrics)); });
}

void Playback::on_stream_ready(int generation, Stream stream, std::int64_t length_ms) {
    if (!pending_ || pending_->generation != generation) {
        // Skipped or replaced while its stream was being made.
        if (stream != current_stream()) player_->free_stream(stream);
        return;
    }
    if (stream == 0) {
        fail_start();
        return;
    }
    pending_->stream = stream;
    pending_->length_ms = length_ms;
    const std::string text =
        pending_->request ? "即将播放的歌曲来自" + pending_->requester + "点播的 " + pending_->name
                          : "即将播放的歌曲来自系统随机播放的" + pending_->name;
    const runtime::LifeToken token = life_.token();
    auto then = [this, token, generation] {
        if (token.alive()) start_playing(generation);
    };
    pending_->announcing = true;
    announcer_.announce(text, then);
}

void Playback::on_lyrics(int generation, std::string lyrics) {
    if (pending_ && pending_->generation == generation) {
        pending_->lyrics = std::move(lyrics);
        pending_->lyrics_in = true;
    } else if (current(generation)) {
        // The song began before its lyrics came.
        globals_.now_playing.lyrics = std::move(lyrics);
    }
}

void Playback::start_playing(int generation) {
    if (!pending_ || pending_->generation != generation) return;
    PendingStart start = std::move(*pending_);
    pending_.reset();

    player_->play(start.stream, false);
    strip_.pause_pressed = true;
    show_pause_button();
    playing_name_ = start.name;
    song_limit_ = song_time_limit(start.length_ms);
    played_ = {};
    counted_at_ = time_.steady_now();

    NowPlaying& now = globals_.now_playing;
    now.stream = start.stream;
    now.song_id = start.song_id;
    now.requester = start.requester;
    now.lyrics = start.lyrics_in ? std::move(start.lyrics) : std::string();
    playing_generation_ = generation;
    last_lyric_sent_.clear();

    if (start.request) {
        link_.tell_listeners(n::kSongStarted, link_fields_payload({now.requester, now.song_id}));
    } else {
        link_.tell_listeners(n::kSystemRandom,
                             link_fields_payload({kRandomRequester, now.song_id}));
    }
    fetch_comments(generation, start.request, start.song_id);
}

void Playback::fail_start() {
    const bool request = pending_->request;
    const std::string name = pending_->name;
    pending_.reset();
    // Nothing to announce and nothing for the listeners: the next tick goes on.
    view_.log("【系统】歌曲无法播放，已跳过：" + name);
    show_idle_strip();
    // The row has left the queue all the same.
    if (request) link_.tell_request_list();
}

void Playback::fetch_comments(int generation, bool request, std::string song_id) {
    const MusicCallContext context = call_context();
    call_workers_.run(
        life_.token(),
        [context, song_id] {
            CommentsAnswer answer;
            answer.hot = get_hot_comments(context, song_id);
            if (!answer.hot.comment_ids.empty()) {
                answer.floor = get_floor_comments(context, answer.hot.comment_ids.front(), song_id);
            }
            return answer;
        },
        [this, generation, request](CommentsAnswer answer) {
            on_comments(generation, request, std::move(answer));
        });
}

void Playback::on_comments(int generation, bool request, CommentsAnswer answer) {
    // The comments belong to their song; the queue's news is sent whatever plays by now.
    if (current(generation) && answer.hot.has_comment()) {
        link_.tell_listeners(n::kSongComment, link_fields_payload({answer.hot.avatar_urls.front(),
                                                                   answer.hot.nicknames.front(),
                                                                   answer.hot.contents.front()}));
    }
    if (current(generation) && answer.floor.has_comment()) {
        const std::string floor =
            link_fields_payload({answer.floor.avatar_urls.front(), answer.floor.nicknames.front(),
                                 answer.floor.contents.front()});
        runtime::after(kFloorCommentDelayMs, life_.token(), [this, generation, request, floor] {
            if (current(generation)) link_.tell_listeners(n::kFloorComment, floor);
            if (request) finish_request_start();
        });
        return;
    }
    if (request) finish_request_start();
}

void Playback::finish_request_start() {
    const int left = link_.queued_requests();
    if (left == 0) {
        link_.tell_listeners(n::kFewRequestsLeft, link_text_payload("没有点播歌曲，可以点歌啦！"));
    } else if (left <= 2) {
        link_.tell_listeners(n::kFewRequestsLeft, link_text_payload("点播歌曲不足，可以点歌啦！"));
    }
    link_.tell_request_list();
}

bool Playback::current(int generation) const {
    return generation == generation_ && !pending_ && playing_generation_ == generation;
}

bool Playback::showing(int generation) const {
    if (generation != generation_) return false;
    return (pending_ && pending_->generation == generation) || playing_generation_ == generation;
}

void Playback::cancel_pending_start() {
    if (!pending_) return;
    const bool request = pending_->request;
    const bool announcing = pending_->announcing;
    player_->free_stream(pending_->stream);
    pending_.reset();
    ++generation_;
    // Nobody is to hear of a song that will not play.
    if (announcing) announcer_.cancel_announcement();
    show_idle_strip();
    if (request) link_.tell_request_list();
}

void Playback::stop_current_song() {
    player_->stop(current_stream());
    cancel_pending_start();
}

void Playback::show_idle_strip() {
    const PlayerStrip idle;
    strip_.song_title = idle.song_title;
    strip_.lyric_line = idle.lyric_line;
    strip_.time_text = idle.time_text;
    strip_.slider_position = 0;
    strip_.picture.clear();
    show_song();
    show_picture();
    show_progress();
}

void Playback::close_output() {
    // Whatever was on its way belongs to the service that stopped.
    life_.renew();
    const bool announcing = pending_ && pending_->announcing;
    pending_.reset();
    if (announcing) announcer_.stop_announcement();
    ++generation_;
    radio_fetching_ = false;
    radio_backing_off_ = false;
    radio_backoff_ms_ = 0;
    player_->stop(current_stream());
    player_->free();
    globals_.now_playing.stream = 0;
    show_idle_strip();
}

// ---- The radio list ------------------------------------------------------------------------

void Playback::fetch_radio_list() {
    if (radio_fetching_ || radio_backing_off_) return;
    radio_fetching_ = true;
    const MusicCallContext context = call_context();
    call_workers_.run(
        life_.token(), [context] { return fetch_personal_fm(context); },
        [this](RandomPool pool) { on_radio_list(std::move(pool)); });
}

void Playback::on_radio_list(RandomPool pool) {
    radio_fetching_ = false;
    if (!pool.empty()) {
        radio_backoff_ms_ = 0;
        pool_ = std::move(pool);
        return;
    }
    if (radio_backoff_ms_ == 0) view_.log("【系统】获取随机播放列表失败，稍后重试");
    radio_backoff_ms_ = radio_backoff_ms_ == 0 ? kRadioRetryFirstMs
                                               : std::min(radio_backoff_ms_ * 2, kRadioRetryMaxMs);
    radio_backing_off_ = true;
    runtime::after(radio_backoff_ms_, life_.token(), [this] { radio_backing_off_ = false; });
}

// ---- The progress clock --------------------------------------------------------------------

void Playback::send_lyric_line(const std::string& line) {
    // The listeners get a line once, when it changes.
    if (line == last_lyric_sent_) return;
    last_lyric_sent_ = line;
    link_.tell_listeners(n::kLyricLine, link_text_payload(line));
}

void Playback::on_progress_clock() {
    const Stream stream = current_stream();
    // A paused, stalled or stopped song keeps its last time on the listeners.
    if (player_->state(stream) != StreamState::playing) return;
    const std::int64_t position = std::max<std::int64_t>(player_->position(stream), 0);
    const std::int64_t length = player_->length(stream);
    // A length the player cannot tell never divides: slider and progress stay where they are.
    const bool known = length > 0;
    std::string progress;
    if (known) {
        strip_.slider_position = slider_position(position, length);
        progress = progress_text(position, length);
    }
    const std::string current_time = format_mm_ss(player_->bytes_to_seconds(stream, position));
    const std::string total_time =
        known ? format_mm_ss(player_->bytes_to_seconds(stream, length)) : format_mm_ss(0);
    const std::string time_text = current_time + " | " + total_time;
    strip_.time_text = time_text;
    if (current_time == total_time) {
        strip_.slider_position = 0;
        strip_.lyric_line.clear();
        strip_.time_text = std::string(kTimeReset);
    }

    const std::string& lyrics = globals_.now_playing.lyrics;
    if (lyrics.empty() || lyrics == kNoLyricsMatched) {
        strip_.lyric_line = std::string(kNoLyricsShown);
    } else {
        const std::string line = find_lyric_line(lyrics, current_time);
        if (!line.empty()) {
            strip_.lyric_line = line;
            send_lyric_line(line);
        }
        if (lyrics.find('[') == std::string::npos)
            strip_.lyric_line = std::string(kLyricsDoNotScroll);
    }
    show_progress();

    const Bytes time_message = build_link_message(n::kSongTime, link_text_payload(time_text));
    const Bytes progress_message =
        known ? build_link_message(n::kSongProgress, link_text_payload(progress)) : Bytes();
    link_.tell_listeners({time_message, progress_message});
}

// ---- The operator --------------------------------------------------------------------------

void Playback::toggle_pause() {
    // The button alternates whatever plays; the player's state is not consulted.
    strip_.pause_pressed = !strip_.pause_pressed;
    strip_.pause_pressed ? play_stream(false) : pause_stream();
}

void Playback::stop_for_skip() {
    if (local_songs_.local_song_playing()) {
        // As at the natural end of a local song: the main clocks pick up quickly.
        local_songs_.stop_local_song();
        set_clock_period(kFastClockPeriod);
    }
    stop_current_song();
}

void Playback::skip_current_song() {
    skip_by_listener("系统管理员");
}

void Playback::skip_by_listener(std::string_view nickname) {
    stop_for_skip();
    set_skip_notice("当前歌曲已被 " + std::string(nickname) + " 切掉了");
    link_.tell_listeners(n::kSkipNotice, link_text_payload(skip_notice_));
}

void Playback::seek_current_song(int position) {
    strip_.slider_position = std::clamp(position, 0, kSliderScale);
    const Stream stream = current_stream();
    const std::int64_t length = player_->length(stream);
    // Without a song (or a length) there is nowhere to go.
    if (stream == 0 || length <= 0) return;
    const auto target = static_cast<std::int64_t>(static_cast<double>(strip_.slider_position) *
                                                  static_cast<double>(length) / kSliderScale);
    player_->set_position(stream, target);
    const std::int64_t now_at = player_->position(stream);
    time_played_from(stream, now_at);
    // Every listener follows, whatever the song's state: a paused or waiting song resumes at
    // the new place for them as it does in the room.
    link_.tell_listeners(n::kPlayPositionMoved, link_text_payload(std::to_string(now_at)));
}

void Playback::on_random_switch(int state) {
    if (state == 1) {
        random_on_ = true;
        view_.log("【系统】随机播放功能已打开");
    } else if (state == 0) {
        random_on_ = false;
        view_.log("【系统】随机播放功能已关闭");
    }
}

void Playback::set_random_on(bool on) {
    random_on_ = on;
    view_.random_play_changed(random_on_);
}

void Playback::pause_stream() {
    player_->pause(current_stream());
    strip_.pause_pressed = false;
    show_pause_button();
    link_.tell_listeners(n::kPauseSong, link_text_payload("当前歌曲已暂停播放"));
}

void Playback::play_stream(bool restart) {
    const Stream stream = current_stream();
    player_->play(stream, restart);
    strip_.pause_pressed = true;
    show_pause_button();
    link_.tell_listeners(n::kResumeSong, link_text_payload("当前歌曲已继续播放"));
    // Started over: the listeners go back to the beginning with the room.
    if (restart) {
        const std::int64_t now_at = player_->position(stream);
        time_played_from(stream, now_at);
        link_.tell_listeners(n::kPlayPositionMoved, link_text_payload(std::to_string(now_at)));
    }
}

// ---- The time a song may play --------------------------------------------------------------

void Playback::end_song_past_its_time() {
    const auto now = time_.steady_now();
    const auto since = now - counted_at_;
    counted_at_ = now;
    const Stream stream = current_stream();
    if (stream == 0) return;
    // Waiting for bytes counts too: a service that trickles them must not hold the room.
    const StreamState state = player_->state(stream);
    if (state != StreamState::playing && state != StreamState::stalled) return;
    played_ += since;
    if (played_ < song_limit_) return;
    player_->stop(stream);
    view_.log("【系统】歌曲播放超出时长，已结束：" + playing_name_);
}

void Playback::time_played_from(Stream stream, std::int64_t position) {
    const double seconds = player_->bytes_to_seconds(stream, position);
    played_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds > 0 ? seconds : 0.0));
    counted_at_ = time_.steady_now();
}

}  // namespace quarvel
