#include "client/core/playback/in_step_playback.h"

#include <algorithm>
#include <utility>

#include "client/core/client_globals.h"
#include "client/core/link/client_chat.h"
#include "client/core/link/server_sender.h"
#include "client/core/music/music_texts.h"
#include "toolkit/json/json_document.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/music/music_calls.h"
#include "toolkit/music/song_time_limit.h"

namespace quarvel {

InStepPlayback::InStepPlayback(ClientGlobals& globals, ServerSender& sender, ClientChat& chat,
                               InStepView& view, WindowPoster poster, InStepOptions options)
    : globals_(globals),
      sender_(sender),
      chat_(chat),
      view_(view),
      options_(std::move(options)),
      stream_maker_(globals.audio_player
                        ? std::shared_ptr<AudioPlayer>(globals.audio_player->copy())
                        : nullptr),
      detail_worker_(poster, 1),
      stream_worker_(poster, 1),
      late_card_worker_(poster, 1) {
    if (!options_.clock) options_.clock = steady_monotonic_clock();
    if (!options_.message_age) {
        options_.message_age = [](MessageArrival received) {
            if (received == MessageArrival{}) return std::chrono::nanoseconds(0);
            return std::max(std::chrono::nanoseconds(0),
                            std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now() - received));
        };
    }
    check_clock_.set_handler([this] { on_check_clock(); });
}

InStepPlayback::~InStepPlayback() {
    check_clock_.set_period(0);
    if (wait_id_ != 0) runtime::cancel(wait_id_);
    if (end_wait_id_ != 0) runtime::cancel(end_wait_id_);
    if (limit_id_ != 0) runtime::cancel(limit_id_);
    // Answers still on their way are dropped: the dispatcher does not wait for them.
    detail_holds_.clear();
}

AudioPlayer& InStepPlayback::player() {
    return *globals_.audio_player;
}

void InStepPlayback::show_switch(bool on) {
    view_.show_sound_switch(on);
}

// ---- The sound switch ----------------------------------------------------------------------

void InStepPlayback::toggle_sound() {
    if (!globals_.audio_player) return;
    sound_on_ = !sound_on_;
    show_switch(sound_on_);
    if (!sound_on_) {
        check_clock_.set_period(0);
        drop_stream();
        player().free();
        return;
    }
    const bool opened = player().init() != 0;
    // A silent output the engine fell back to because no sound server answered plays nothing
    // the listener would hear: the switch is for hearing the room, so that is no sound device
    // either. One asked for (QUARVEL_AUDIO_SINK=null) keeps time as ever.
    if (!opened || player().output_in_use() == AudioOutputInUse::SilentFallback) {
        const std::string failure = player().output_failure();
        if (opened) player().free();
        view_.log("声音开关：无法打开声音输出：" +
                  (failure.empty() ? std::string("原因不明") : failure) +
                  "；请先启动声音服务（如 pulseaudio --start）；在没有声音的机器上可设 "
                  "QUARVEL_AUDIO_SINK=null，以静音输出照常计时播放");
        view_.show_warning_box(kSoundFailureText, kSoundFailureTitle);
        sound_on_ = false;
        show_switch(false);
        return;
    }
    const std::string output = audio_output_text(player().output_in_use());
    if (!output.empty()) view_.log(output);
    check_clock_.set_period(options_.check_period_ms);
    // Not connected: the switch stays on and nothing plays until the next song starts.
    if (!sender_.send(link_name::kGetPlayPosition, "")) return;
    chat_.add_system_line(std::string(kSoundOnLine));
    // The server's answer arrives during the wait and is stored; the seek goes to it.
    if (!sync_.current_song_id.empty()) restart_stream(true);
}

// ---- The server's messages -----------------------------------------------------------------

void InStepPlayback::song_started(const SongStart& start, DispatchHolder& dispatcher) {
    sync_.current_song_id = start.song_id;
    ++song_serial_;
    // A new song, playing. A position kept from the song before is not its place: a song that
    // just began is at its start, and after a join its place comes in the 播放位置 behind.
    room_.forget();
    if (start.first_fetch) {
        // That 播放位置 was reckoned when the listener joined, perhaps before a question this
        // client sent since: the question's time says nothing about it.
        asked_.reset();
    } else {
        sync_.server_position = 0;
        room_.restart(0, arrival(start.received));
    }
    if (start.overtaken) {
        add_card_now(start);
    } else {
        fetch_detail(start, dispatcher);
    }
    if (sound_on_) restart_stream(start.first_fetch);
}

void InStepPlayback::play_position(std::int64_t position, MessageArrival received) {
    sync_.server_position = position;
    room_.add(position, std::exchange(asked_, std::nullopt), arrival(received));
    watch_song_end();
    // A restart's seek still to come goes to it. Otherwise the stream is compared with it: one
    // that came after the seek it was meant for (it waited behind a slow song detail) is far
    // off and moves; one that has slipped comes back smoothly.
    if (seek_due_) {
        seek_when_ready();
        return;
    }
    keep_in_step();
}

void InStepPlayback::play_position_moved(std::int64_t position, MessageArrival received) {
    // Taken in every state: a seek while the room is paused is where the room resumes. A
    // stream that waits for its bytes (right after it opened or jumped) follows it too.
    sync_.server_position = position;
    room_.restart(position, arrival(received));
    if (sync_.stream_handle != 0) seek_to_server();
    watch_song_end();
}

void InStepPlayback::pause_song(MessageArrival received) {
    room_.pause(arrival(received));
    const StreamHandle stream = sync_.stream_handle;
    // Also while it waits for its bytes: else it would play on while the room is silent.
    const StreamState state = player().is_active(stream);
    if (state == StreamState::playing || state == StreamState::stalled) player().pause(stream);
    // A stream still waiting for its bytes at a new place waits where the room stopped, and
    // the resume goes on from there. One that plays stops where it is: the room and the
    // listener stop and go on at the same moments, so they stay as close as they were. A
    // stream that has not moved from where it was put has not begun there yet, though its
    // reader may not have found its bytes missing by now.
    const bool not_begun = state == StreamState::playing && stream == moved_stream_ &&
                           player().get_position(stream) == moved_to_;
    if (state == StreamState::stalled || not_begun) seek_to_server();
    // The room's time stands still: the look at the song's end waits for the resume.
    if (end_wait_id_ != 0) runtime::cancel(end_wait_id_);
    end_wait_id_ = 0;
}

void InStepPlayback::resume_song(MessageArrival received) {
    // The pause does not count as time the server played.
    room_.resume(arrival(received));
    const StreamHandle stream = sync_.stream_handle;
    if (player().is_active(stream) == StreamState::paused) player().play(stream, 0);
    watch_song_end();
}

// ---- Where the server stands ---------------------------------------------------------------

std::chrono::steady_clock::time_point InStepPlayback::arrival(MessageArrival received) {
    return options_.clock() - options_.message_age(received);
}

std::optional<std::int64_t> InStepPlayback::room_position(StreamHandle stream) {
    const std::int64_t bytes_per_second = player().seconds_to_bytes(stream, 1.0);
    if (bytes_per_second <= 0) return std::nullopt;
    return room_.position_at(options_.clock(), bytes_per_second);
}

std::int64_t InStepPlayback::server_position_now(StreamHandle stream) {
    return room_position(stream).value_or(-1);
}

// ---- Keeping in step -----------------------------------------------------------------------

void InStepPlayback::on_check_clock() {
    // Only a stream that plays with the room is kept in step; the answer steers it.
    if (!sound_on_ || sync_.stream_handle == 0 || loading_ || room_.paused()) return;
    const auto now = options_.clock();
    if (!sender_.send(link_name::kGetPlayPosition, "")) return;
    // An earlier question not answered yet (the server answers only while it plays) keeps its
    // time: the answer that comes is no older than that.
    if (!asked_) asked_ = now;
}

void InStepPlayback::keep_in_step() {
    const StreamHandle stream = sync_.stream_handle;
    if (!sound_on_ || stream == 0 || loading_ || seek_due_ || room_.paused()) return;
    const std::optional<std::int64_t> room = room_position(stream);
    if (room) player().steer(stream, *room);
}

// ---- The song detail and the now-playing card ----------------------------------------------

namespace {

SongDetail fetch_detail_now(const std::string& base, const std::string& song_id) {
    SongDetail detail;
    JsonDocument document;
    // A failed request leaves every field empty: the card shows empty texts.
    if (!fetch_song_detail(detail, document, base, song_id)) detail = SongDetail{};
    document.destroy();
    return detail;
}

}  // namespace

void InStepPlayback::fetch_detail(const SongStart& start, DispatchHolder& dispatcher) {
    const int serial = song_serial_;
    // The song's card and its title come before whatever the server sent after the song
    // start (chat lines, the first lyric line, the position after a join): the dispatcher
    // waits for the detail, as the song start always did. Clocks and the window go on
    // meanwhile.
    detail_holds_.push_back(dispatcher.hold_dispatch());
    detail_worker_.run(
        life_.token(),
        [base = globals_.services.music.base_url(), song_id = start.song_id] {
            return fetch_detail_now(base, song_id);
        },
        [this, serial, requester = start.requester](SongDetail detail) {
            on_detail(serial, requester, std::move(detail));
        });
}

void InStepPlayback::on_detail(int song_serial, const std::string& requester, SongDetail detail) {
    DispatchHold hold = std::move(detail_holds_.front());
    detail_holds_.pop_front();
    // Every start has its card, in the order the songs started; the song's details and its
    // title belong to the song that plays now only.
    chat_.add_now_playing_card(detail.picture_url, detail.name, detail.artists, requester);
    show_detail(song_serial, std::move(detail));
    // What waited behind the song start is handled now, after the card and the title (unless
    // the listener reconnected meanwhile: that queue is gone).
    hold.release();
    // A seek that waited for the position behind the detail goes to it now.
    seek_when_ready();
}

void InStepPlayback::show_detail(int song_serial, SongDetail detail) {
    if (song_serial != song_serial_) return;
    const std::string title = detail.name + " - " + detail.artists;
    current_song_detail_ = std::move(detail);
    view_.show_lyrics_title(title);
    // Now the song's length is known.
    watch_song_end();
}

void InStepPlayback::add_card_now(const SongStart& start) {
    const int card = chat_.add_now_playing_card({}, {}, {}, start.requester);
    late_cards_.push_back({card, song_serial_, start.song_id});
    // Cards beyond what the chat keeps are gone already: their details would fill nothing.
    if (late_cards_.size() > static_cast<std::size_t>(kChatRowLimit)) late_cards_.pop_front();
    if (!late_card_fetching_) fetch_next_late_card();
}

void InStepPlayback::fetch_next_late_card() {
    late_card_fetching_ = false;
    while (!late_cards_.empty() && chat_.room().index_of(late_cards_.front().card_serial) < 0)
        late_cards_.pop_front();
    if (late_cards_.empty()) return;
    late_card_fetching_ = true;
    const LateCard next = late_cards_.front();
    late_card_worker_.run(
        life_.token(),
        [base = globals_.services.music.base_url(), song_id = next.song_id] {
            return fetch_detail_now(base, song_id);
        },
        [this, next](SongDetail detail) {
            on_late_card_detail(next.card_serial, next.song_serial, std::move(detail));
        });
}

void InStepPlayback::on_late_card_detail(int card_serial, int song_serial, SongDetail detail) {
    if (!late_cards_.empty() && late_cards_.front().card_serial == card_serial)
        late_cards_.pop_front();
    chat_.fill_now_playing_card(card_serial, detail.picture_url, detail.name, detail.artists);
    // Its start was overtaken, yet it is the song playing when what overtook it was dropped.
    show_detail(song_serial, std::move(detail));
    fetch_next_late_card();
}

// ---- The stream ----------------------------------------------------------------------------

void InStepPlayback::drop_stream() {
    newest_stream_->store(++stream_serial_);
    if (wait_id_ != 0) runtime::cancel(wait_id_);
    wait_id_ = 0;
    if (end_wait_id_ != 0) runtime::cancel(end_wait_id_);
    end_wait_id_ = 0;
    if (limit_id_ != 0) runtime::cancel(limit_id_);
    limit_id_ = 0;
    loading_ = false;
    seek_due_ = false;
    wait_over_ = false;
    StreamHandle& stream = sync_.stream_handle;
    if (stream != 0 && globals_.audio_player) {
        // The previous song's stream goes now, not when the library is freed.
        player().stop(stream);
        player().stream_free(stream);
    }
    stream = 0;
}

void InStepPlayback::restart_stream(bool seek_after_wait) {
    drop_stream();
    const std::string song_id = sync_.current_song_id;
    if (song_id.empty() || !stream_maker_) return;
    const int serial = stream_serial_;
    if (seek_after_wait) {
        seek_due_ = true;
        wait_id_ = runtime::after(
            options_.first_seek_delay_ms, life_.token(),
            [this, serial] { on_first_seek_wait(serial); },
            [this, serial] { return sound_on_ && serial == stream_serial_; });
    }
    loading_ = true;
    stream_worker_.run(
        life_.token(),
        [maker = stream_maker_, newest = newest_stream_, serial,
         base = globals_.services.music.base_url(), song_id] {
            // Overtaken while it waited for the worker: a newer song or the switch came.
            if (newest->load() != serial) return StreamHandle{0};
            const std::string url = get_song_url(base, song_id, kStreamBitRate);
            // No address: nothing to open, and handle 0 plays and seeks nothing.
            if (url.empty() || newest->load() != serial) return StreamHandle{0};
            return maker->create_stream({}, {}, url);
        },
        [this, serial](StreamHandle stream) { on_stream_ready(serial, stream); });
}

void InStepPlayback::on_stream_ready(int stream_serial, StreamHandle stream) {
    if (stream_serial != stream_serial_ || !sound_on_) {
        // A newer song or the switch came first: this stream is not wanted.
        if (stream != 0 && stream != sync_.stream_handle) player().stream_free(stream);
        return;
    }
    loading_ = false;
    sync_.stream_handle = stream;
    if (stream == 0) return;
    // After a wait for its bytes the stream goes on where the room is, not where it stopped.
    player().set_keep_time(stream, true);
    player().play(stream, 0);
    // The server paused while the stream was being made: so does the listener.
    if (room_.paused()) player().pause(stream);
    watch_song_end();
    if (seek_due_) {
        seek_when_ready();
        return;
    }
    // A song that just began: the time the stream took to open is not lost to the room.
    seek_to_server();
}

void InStepPlayback::on_first_seek_wait(int stream_serial) {
    if (stream_serial != stream_serial_) return;
    wait_id_ = 0;
    wait_over_ = true;
    // A stream still on its way seeks as soon as it is there; a position still waiting behind
    // a song detail (the one after a join) is where it goes once the detail is in. A seek the
    // operator or a pause made meanwhile has put the stream in place already.
    seek_when_ready();
    // The song's position may not come at all (the server paused or lost it): then the stream
    // goes on from the song's start, where it plays, and is not held for ever.
    if (seek_due_ && !room_.known()) {
        limit_id_ = runtime::after(
            options_.first_position_limit_ms, life_.token(),
            [this, stream_serial] { on_first_position_limit(stream_serial); },
            [this, stream_serial] { return sound_on_ && stream_serial == stream_serial_; });
    }
}

void InStepPlayback::on_first_position_limit(int stream_serial) {
    if (stream_serial != stream_serial_) return;
    limit_id_ = 0;
    if (seek_due_ && !room_.known()) seek_due_ = false;
}

void InStepPlayback::seek_when_ready() {
    // Only to the song's own place: one that has not come yet is waited for.
    if (seek_due_ && wait_over_ && !loading_ && detail_holds_.empty() && room_.known()) {
        seek_to_server();
    }
}

void InStepPlayback::seek_to_server() {
    const StreamHandle stream = sync_.stream_handle;
    if (stream == 0) return;
    const std::optional<std::int64_t> room = room_position(stream);
    if (!room) return;
    seek_due_ = false;
    player().set_position(stream, *room);
    moved_stream_ = stream;
    moved_to_ = player().get_position(stream);
}

// ---- The end of the song -------------------------------------------------------------------

std::chrono::milliseconds InStepPlayback::song_limit() const {
    // Until the song's detail is in, its length is not known.
    const bool known = current_song_detail_.id == sync_.current_song_id;
    return song_time_limit(known ? current_song_detail_.length_ms : 0);
}

void InStepPlayback::watch_song_end() {
    if (end_wait_id_ != 0) runtime::cancel(end_wait_id_);
    end_wait_id_ = 0;
    const StreamHandle stream = sync_.stream_handle;
    if (!sound_on_ || stream == 0 || !globals_.audio_player) return;
    const double played = player().bytes_to_seconds(stream, server_position_now(stream));
    const auto left = song_limit() - std::chrono::duration<double>(std::max(played, 0.0));
    if (left <= std::chrono::duration<double>(0)) {
        // The room is past the song's end: whatever bytes still come are not heard.
        player().stop(stream);
        return;
    }
    // While the room is paused its time stands still; the resume looks again.
    if (room_.paused()) return;
    const int serial = stream_serial_;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(left);
    end_wait_id_ = runtime::after(
        static_cast<int>(wait.count()), life_.token(),
        [this] {
            end_wait_id_ = 0;
            watch_song_end();
        },
        [this, serial] { return sound_on_ && serial == stream_serial_; });
}

}  // namespace quarvel
