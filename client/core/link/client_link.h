#pragma once
// The client's side of the link: connecting and disconnecting, the messages the client sends
// about itself and its chat, the dispatcher of every server message, the lists the server
// pushes (online users, request queue), the labels it drives, and the chat with its time lines
// and song comments. Plain state and logic: what the listener sees is a ClientView of it.
//
// Threading: the LinkClient's thread does socket I/O and framing only and posts each event to
// the window thread. There the events enter a first-in first-out queue and
// dispatch_server_message handles them one at a time, in arrival order. Connecting runs on the
// link's thread and its outcome comes back as a continuation: the window never waits for the
// network. Avatars, pictures and emoticons from peers go through the Fetcher; a bubble shows at
// once and its pictures fill in when they arrive, so a slow host holds up nothing else.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "client/core/chat/bubble_measure.h"
#include "client/core/chat/chat_room.h"
#include "client/core/chat/chat_time.h"
#include "client/core/link/client_view.h"
#include "client/core/link/playback_hooks.h"
#include "platform/runtime/continuation.h"
#include "platform/runtime/dispatch_queue.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_dispatch.h"

namespace quarvel {

struct ClientGlobals;

enum class ConnectionState { NotConnected, Connecting, Connected };

// One server message as the dispatcher hands it to its handler.
using ServerMessage = ReceivedLinkMessage;

// The comment clock's period while a song's comments wait for their moment.
inline constexpr int kCommentClockPeriod = 1000;

struct ClientLinkOptions {
    LocalTimeSource local_time = system_local_time();
    ClientPlaybackHooks playback;
};

class ClientLink {
  public:
    ClientLink(ClientGlobals& globals, ClientView& view, const TextMeasurer& measurer,
               ClientLinkOptions options = {});
    // Closes the link: no event reaches a core that is gone.
    ~ClientLink();
    ClientLink(const ClientLink&) = delete;
    ClientLink& operator=(const ClientLink&) = delete;

    void set_playback_hooks(ClientPlaybackHooks hooks) { playback_ = std::move(hooks); }

    // ---- The connection ----
    ConnectionState connection() const { return connection_; }
    bool connected() const { return connection_ == ConnectionState::Connected; }
    // Shown from a successful connection until a disconnection by the button or a failed
    // connection; a lost connection leaves it as it was.
    bool sound_switch_shown() const { return sound_switch_shown_; }
    // Click of 连接服务端: connects when not connected; ends the connection (or the attempt)
    // otherwise.
    void toggle_server_connection(int port, const std::string& address);
    // Starts connecting; the outcome comes back later as a continuation. True when an attempt
    // started (a port outside 0..65535 fails at once, as an unreachable server does).
    bool connect_to_server(int port, const std::string& address);
    void disconnect_by_button();

    // ---- The listener's own messages ----
    const std::string& nickname() const { return nickname_; }
    // The nickname edit's text, as it stands.
    void set_nickname(std::string nickname) { nickname_ = std::move(nickname); }
    // Every change of the nickname edit: the server renames the listener (nothing goes out
    // while not connected).
    void send_name_change(std::string nickname);
    void request_skip_song();
    // Sends 聊天时间 with the minute of the day, which becomes last_chat_minute; returns the
    // time text ("9:05").
    std::string send_chat_time();
    // Each: false when nothing went out. An empty text sends nothing and says nothing; a failed
    // send shows the box "发送失败！".
    bool send_chat_text(const std::string& text);
    // The picture file's bytes, already checked (chat_pictures.h).
    bool send_chat_picture(std::string_view file_bytes);
    bool send_emoticon(const std::string& url);
    // One message over the link; false when it did not go out.
    bool send(std::string_view name, std::string_view payload);
    // A message built already (the request gate's 点播歌曲); false when it did not go out.
    bool send_message(std::string_view message);

    // ---- The dispatcher ----
    // The routine the LinkClient calls (on the window thread): the event joins the queue.
    void client_link_callback(const LinkClientEvent& event);
    // Handles one event; the queue calls it in arrival order.
    void dispatch_server_message(const LinkClientEvent& event);
    // Holds later events until release (each hold released once).
    void hold_dispatch() { queue_.hold(); }
    void release_dispatch() { queue_.release(); }
    bool dispatch_held() const { return queue_.held(); }
    std::size_t events_waiting() const { return queue_.waiting(); }
    // The dispatcher's table: a row for every server message the client reads.
    using DispatchTable = LinkDispatchTable<ClientLink, ServerMessage>;
    static const DispatchTable& dispatch_table();

    // ---- State the views show ----
    const std::vector<std::string>& online_users() const { return online_users_; }
    const std::vector<RequestListRow>& request_queue() const { return request_queue_; }
    const std::string& group_label() const { return group_label_; }
    bool skip_button_shown() const { return skip_button_shown_; }
    bool requests_forbidden() const { return requests_forbidden_; }
    const std::string& lyric_line() const { return lyric_line_; }
    const std::string& song_time() const { return song_time_; }
    int progress() const { return progress_; }
    int comment_clock_period() const { return comment_clock_period_; }

    // ---- The chat ----
    ChatRoom& chat() { return chat_; }
    const ChatRoom& chat() const { return chat_; }
    // current_minute := the minute of the day now.
    void current_chat_minute();
    // A time line when two minutes have passed since the last one any client announced.
    void time_line_check();
    int add_system_line(std::string text);
    // A bubble whose avatar is fetched from `avatar_url` and fills in when it arrives.
    int add_text_bubble(int side, const std::string& avatar_url, std::string name,
                        std::string text);
    // The now-playing card: the administrator's avatar (from the update file's address, else
    // the built-in one the view draws) and the cover fill in when they arrive.
    int add_now_playing_card(const std::string& cover_url, std::string song_name,
                             std::string artists, std::string requester);
    // Tick of the comment clock: the kept comments appear at 00:05 and 00:08 of the song, each
    // once; at 00:10 the clock stops.
    void show_due_comments();

    runtime::LifeToken token() const { return life_.token(); }

  private:
    void set_connection(ConnectionState state);
    void connect_finished(bool connected);
    void fetch_avatar(int serial, const std::string& url);
    void fetch_picture(int serial, const std::string& url);
    // The side of a received bubble: one's own when the sender's nickname is the listener's.
    int side_of(const std::string& sender) const;

    void on_song_start(const ServerMessage& m, bool first_fetch, bool time_line);
    void handle_first_fetch(const ServerMessage& m);
    void handle_system_random(const ServerMessage& m);
    void handle_song_started(const ServerMessage& m);
    void handle_song_comment(const ServerMessage& m);
    void handle_floor_comment(const ServerMessage& m);
    void handle_play_position(const ServerMessage& m);
    void handle_play_position_moved(const ServerMessage& m);
    void handle_pause_song(const ServerMessage& m);
    void handle_resume_song(const ServerMessage& m);
    void handle_login_state(const ServerMessage& m);
    void handle_who_joined(const ServerMessage& m);
    void handle_who_left(const ServerMessage& m);
    void handle_lyric_line(const ServerMessage& m);
    void handle_requests_forbidden(const ServerMessage& m);
    void handle_requests_allowed(const ServerMessage& m);
    void handle_uninstall(const ServerMessage& m);
    void handle_skip_notice(const ServerMessage& m);
    void handle_skip_allowed(const ServerMessage& m);
    void handle_skip_forbidden(const ServerMessage& m);
    void handle_skip_button_shown(const ServerMessage& m);
    void handle_request_interval(const ServerMessage& m);
    void handle_few_requests_left(const ServerMessage& m);
    void handle_song_progress(const ServerMessage& m);
    void handle_chat_time_relay(const ServerMessage& m);
    void handle_song_time(const ServerMessage& m);
    void handle_online_users(const ServerMessage& m);
    void handle_request_list(const ServerMessage& m);
    void handle_request_list_empty(const ServerMessage& m);
    void handle_group_name(const ServerMessage& m);
    void handle_received_text(const ServerMessage& m);
    void handle_received_picture(const ServerMessage& m);
    void handle_received_emoticon(const ServerMessage& m);

    ClientGlobals& globals_;
    ClientView& view_;
    LocalTimeSource local_time_;
    ClientPlaybackHooks playback_;
    ChatRoom chat_;
    ConnectionState connection_ = ConnectionState::NotConnected;
    bool sound_switch_shown_ = false;
    std::string nickname_;
    std::vector<std::string> online_users_;
    std::vector<RequestListRow> request_queue_;
    std::string group_label_;
    bool skip_button_shown_ = true;
    bool requests_forbidden_ = false;
    std::string lyric_line_;
    std::string song_time_;
    int progress_ = 0;
    int comment_clock_period_ = 0;
    bool hot_comment_shown_ = false;
    bool floor_comment_shown_ = false;
    runtime::DispatchQueue<LinkClientEvent> queue_;
    // Renewed with every connection: an outcome or event of an older one is dropped.
    runtime::Lifetime connection_life_;
    // The core's own: fetched pictures and continuations for a core that is gone are dropped.
    runtime::Lifetime life_;
};

}  // namespace quarvel
