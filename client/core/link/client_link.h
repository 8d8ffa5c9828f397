#pragma once
// The client's side of the link: connecting and disconnecting, the messages the client sends
// about itself, and the dispatcher of every server message, which hands each one to the object
// that owns what it changes: the chat (ClientChat), the room's lists and labels (ServerRoom),
// the player bar (NowPlayingLabels), the song's comments (CommentClock) and in-step playback
// (a PlaybackFollower). Plain state and logic: what the listener sees is a ClientView of it.
// Everything it hands messages to is made before it and given at construction; what goes out
// goes through the ServerSender, which the chat and in-step playback send through too.
//
// Threading: the LinkClient's thread does socket I/O and framing only and posts each event to
// the window thread. There the events enter a first-in first-out queue and
// dispatch_server_message handles them one at a time, in arrival order. Connecting runs on the
// link's thread and its outcome comes back as a continuation: the window never waits for the
// network.

#include <string>
#include <string_view>

#include "client/core/link/client_view.h"
#include "client/core/link/dispatch_hold.h"
#include "client/core/link/playback_follower.h"
#include "client/core/link/server_sender.h"
#include "platform/runtime/continuation.h"
#include "platform/runtime/dispatch_queue.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_dispatch.h"

namespace quarvel {

class ClientChat;
class NowPlayingLabels;
class ServerRoom;
class CommentClock;

// One server message as the dispatcher hands it to its handler.
using ServerMessage = ReceivedLinkMessage;

class ClientLink : public DispatchHolder {
  public:
    // The song messages go to `playback`.
    ClientLink(LinkClient& link_client, ServerSender& sender, ClientView& view, ClientChat& chat,
               ServerRoom& room, NowPlayingLabels& labels, CommentClock& comments,
               PlaybackFollower& playback);
    // Closes the link: no event reaches a core that is gone.
    ~ClientLink() override;
    ClientLink(const ClientLink&) = delete;
    ClientLink& operator=(const ClientLink&) = delete;

    // ---- The connection ----
    ConnectionState connection() const { return connection_; }
    bool connected() const { return connection_ == ConnectionState::Connected; }
    // Shown from a successful connection until a disconnection by the button or a failed
    // connection; a lost connection leaves it as it was.
    bool sound_switch_shown() const { return sound_switch_shown_; }
    // The "连接服务端" button: connects when not connected; ends the connection (or the attempt)
    // otherwise.
    void toggle_server_connection(int port, const std::string& address);
    // Starts connecting; the outcome comes back later as a continuation. True when an attempt
    // started (a port outside 0..65535 fails at once, as an unreachable server does).
    bool connect_to_server(int port, const std::string& address);
    void disconnect_by_button();

    // ---- The listener's own messages ----
    const std::string& nickname() const { return sender_.nickname(); }
    // The nickname edit's text, as it stands.
    void set_nickname(std::string nickname) { sender_.set_nickname(std::move(nickname)); }
    // Every change of the nickname edit: the server renames the listener (nothing goes out
    // while not connected).
    void send_name_change(std::string nickname);
    void request_skip_song();

    // ---- The dispatcher ----
    // The routine the LinkClient calls (on the window thread): the event joins the queue.
    void client_link_callback(const LinkClientEvent& event);
    // Handles one event; the queue calls it in arrival order.
    void dispatch_server_message(const LinkClientEvent& event);
    // Holds later events until the hold is released. A new connection's queue starts free.
    DispatchHold hold_dispatch() override;
    bool dispatch_held() const { return queue_.held(); }
    std::size_t events_waiting() const { return queue_.waiting(); }
    // Drops the events still waiting and ends the connection: the owner goes.
    void close();
    // The dispatcher's table: a row for every server message the client reads.
    using DispatchTable = LinkDispatchTable<LinkDirection::to_client, ClientLink, ServerMessage>;
    static const DispatchTable& dispatch_table();

  private:
    // Drops the waiting events and every hold on them.
    void clear_queue();
    void set_connection(ConnectionState state);
    // `server` is the address and port as tried, for the log when it failed.
    void connect_finished(bool connected, const std::string& server, const std::string& failure);

    void on_song_start(const ServerMessage& m, const LinkSongShape& song, bool first_fetch,
                       bool time_line);
    void handle_first_fetch(const ServerMessage& m, const FirstFetchFields& f);
    void handle_system_random(const ServerMessage& m, const SystemRandomFields& f);
    void handle_song_started(const ServerMessage& m, const SongStartedFields& f);
    void handle_song_comment(const ServerMessage& m,
                             const LinkFieldsAnyCount<SongCommentFields>& f);
    void handle_floor_comment(const ServerMessage& m,
                              const LinkFieldsAnyCount<FloorCommentFields>& f);
    void handle_play_position(const ServerMessage& m);
    void handle_play_position_moved(const ServerMessage& m);
    void handle_pause_song(const ServerMessage& m);
    void handle_resume_song(const ServerMessage& m);
    void handle_login_state(const ServerMessage& m, const LoginStateFields& f);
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
    void handle_group_name(const ServerMessage& m, const GroupNameAndCountFields& f);
    void handle_received_text(const ServerMessage& m, const ReceivedTextFields& f);
    void handle_received_picture(const ServerMessage& m, const ReceivedPictureFields& f);
    void handle_received_emoticon(const ServerMessage& m, const ReceivedAnimatedEmoticonFields& f);

    LinkClient& link_client_;
    ServerSender& sender_;
    ClientView& view_;
    ClientChat& chat_;
    ServerRoom& room_;
    NowPlayingLabels& labels_;
    CommentClock& comments_;
    PlaybackFollower& playback_;
    ConnectionState connection_ = ConnectionState::NotConnected;
    bool sound_switch_shown_ = false;
    // An event waiting for its turn, and whether it starts a song (its name only was looked
    // at when it came).
    struct QueuedEvent {
        LinkClientEvent event;
        bool song_start = false;
    };
    runtime::DispatchQueue<QueuedEvent> queue_;
    // Song starts waiting in the queue: one handled while a later one waits is overtaken.
    int song_starts_waiting_ = 0;
    // Renewed with every connection: an outcome or event of an older one is dropped.
    runtime::Lifetime connection_life_;
    // Renewed whenever the queue is cleared: the holds taken on it are gone.
    runtime::Lifetime queue_life_;
};

}  // namespace quarvel
