#pragma once
// The server's side of the link: starting and stopping the service, the dispatcher of every
// client event, the online users, the request queue, the broadcasts to every user and the
// operator's actions on users and requests. Plain state and logic: what the operator sees is a
// ServerView of it.
//
// Threading: the LinkServer's thread does socket I/O and framing only and posts each event to
// the window thread. There the events enter a first-in first-out queue and
// dispatch_client_message handles them one at a time, so the lists, the player and every
// label are touched by one thread only. A request's song detail is fetched on a worker, one
// request after the other in the order they came: the requests keep their order among
// themselves, while chat, joins and every other message go on meanwhile.
//
// What one listener may send is bounded (server/core/link_limits.h): texts beyond their
// bounds are refused, a message is inflated no further than its bound, and a listener's
// requests follow the request interval and wait for their details only so many at a time.

#include <chrono>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/runtime/continuation.h"
#include "platform/runtime/dispatch_queue.h"
#include "platform/runtime/worker_pool.h"
#include "server/core/online_users.h"
#include "server/core/playback_link.h"
#include "server/core/player_port.h"
#include "server/core/request_queue.h"
#include "server/core/server_time.h"
#include "server/core/server_view.h"
#include "toolkit/link/link_dispatch.h"
#include "toolkit/link/link_server.h"

namespace quarvel {

struct ServerGlobals;
namespace testing {
class LinkServicePeer;
}

// One client event as the dispatcher takes it: a data event's message already taken apart.
struct ClientMessage : ReceivedLinkMessage {
    LinkServerEventKind kind = LinkServerEventKind::data;
    LinkHandle from = -1;
    // When the event reached the service, on the service's clock: a request is measured
    // against the interval from here, however long it then waits its turn.
    std::chrono::steady_clock::time_point arrived{};
    // A large message is taken apart on a worker, which also makes the checks of its payload
    // the dispatcher would make (checked), and frames a picture's relay as it goes out; the
    // picture's payload is not kept then.
    bool checked = false;
    LinkFramedMessage relay;
    // A message taken apart on a worker counts against its connection until it is handled.
    LinkEventHold held;
};

// The log line that says why the service could not listen on `port`: the port and the cause
// (`error` is the errno LinkServer::start_error() gave).
std::string listen_failure_line(int port, int error);
// The line after it: what the operator can do. The port is changed in `settings_file` (sys.ini)
// while the server is closed, since the settings panel opens only while the service runs.
std::string listen_failure_advice(int error, const std::filesystem::path& settings_file);

class LinkService final : public PlaybackLink {
  public:
    // `player` (playback) is started, stopped and asked about the song now playing; it is
    // called only once the service runs or the operator acts, so it may be made after the
    // service, and it must outlive it. The request interval is measured on `time`, which must
    // outlive the service.
    LinkService(ServerGlobals& globals, ServerView& view, ServerPlayerPort& player,
                WindowPoster poster, LinkOptions link_options = {},
                const ServerTime& time = system_server_time());
    ~LinkService() override;
    LinkService(const LinkService&) = delete;
    LinkService& operator=(const LinkService&) = delete;

    // ---- The operator ----
    // Click of 启动服务: starts the service when stopped, stops it when running.
    void toggle_server();
    bool running() const override { return running_; }
    // Stops the link when it runs (window close); lists stay as they are.
    void stop_link();

    // Texts the operator edits, kept here so the join sequence and the broadcasts read them.
    // The group name goes to every user with broadcast_group_name.
    const std::string& group_name() const { return group_name_; }
    void set_group_name(std::string name) { group_name_ = std::move(name); }
    void broadcast_group_name();
    // The interval as typed: listeners are told it by 保存 and by their join, and requests keep
    // to what they were last told (announced_interval), not to what is typed since.
    const std::string& request_interval() const { return request_interval_; }
    void set_request_interval(std::string text) { request_interval_ = std::move(text); }
    // 保存 of the settings panel: every user gets the interval.
    void apply_request_interval();
    // The interval every listener was last told, by 保存 or by a join (0: none). Requests are
    // held to it, not to what the operator has typed since: a listener keeps to what it heard.
    std::chrono::seconds announced_interval() const { return announced_interval_; }
    // The client-skip switch moved to `state` (1 on, 0 off).
    void on_client_skip_switch(int state);
    bool client_skip_on() const { return client_skip_on_; }

    // The user menu, on a row of the online users; nothing without the row.
    void kick_user(int row);
    void forbid_requests(int row);
    void allow_requests(int row);

    // The request queue's operator actions; nothing without the row.
    // The row's 置顶 button: row 0 stays where it is.
    void pin_request_row(int row);
    // 置顶歌曲 of the menu: row 0 too is put back on top and sent out again.
    void pin_selected_request(int row);
    void delete_request_row(int row);
    void clear_requests();
    // Double click on a row: playback plays it at once.
    void play_selected_request(int row);

    // ---- State the views show ----
    const OnlineUsers& users() const { return users_; }
    const RequestQueue& requests() const { return requests_; }
    int online_count() const { return online_count_; }
    // The "nobody has requested" hint: hidden when a request arrives, and whenever the request
    // clock finds the queue holding rows; shown when it finds the queue empty.
    bool empty_queue_hint() const { return empty_queue_hint_; }

    // Appends a row at the end; the operator and every listener see the queue.
    void add_request(SongRequest request);

    // ---- Playback's port ----
    int queued_requests() const override { return requests_.count(); }
    std::optional<SongRequest> take_request(int row) override;
    void queue_looked_at() override;
    void tell_listeners(std::string_view name, std::string_view payload) override {
        send_to_every_user(name, payload);
    }
    void tell_listeners(std::initializer_list<std::string_view> messages) override {
        send_messages_to_every_user(messages);
    }
    void tell_request_list() override { broadcast_request_list(); }

    // ---- The link ----
    // The routine LinkServer calls (on the window thread): the message is taken apart and the
    // event joins the queue. A large message is taken apart on a worker, and the listener's
    // later events wait for it; everybody else's go on meanwhile.
    void server_link_callback(LinkServerEvent& event);
    // Handles one event; the queue calls it in arrival order.
    void dispatch_client_message(const LinkServerEvent& event);
    void dispatch_client_message(ClientMessage& m);
    // Requests accepted and still waiting for their song details (the one being fetched
    // included).
    int requests_waiting() const { return static_cast<int>(pending_requests_.size()); }
    // The dispatcher's table: a row for every client message the server reads.
    using DispatchTable = LinkDispatchTable<LinkDirection::to_server, LinkService, ClientMessage>;
    static const DispatchTable& dispatch_table();

    void broadcast_online_users();
    void broadcast_request_list();
    // One send per user row, first row first.
    // `origin`: the listener whose message is relayed (0: the server's own); see LinkServer::send.
    void send_to_every_user(std::string_view name, std::string_view payload, LinkHandle origin = 0);
    void send_message_to_every_user(std::string_view message, LinkHandle origin = 0);
    // Each user gets every message in turn before the next user gets any.
    void send_messages_to_every_user(std::initializer_list<std::string_view> messages);
    void send_to(LinkHandle handle, std::string_view name, std::string_view payload);

    LinkServer& server() { return *server_; }

  private:
    // Tests plant rows in the queue without the service telling anyone.
    friend class testing::LinkServicePeer;

    void log(std::string_view line) { view_.log(line); }
    bool song_is_playing() const;
    void set_running(bool running);
    void start_service();
    void stop_service();

    void handle_leave(LinkHandle handle);
    void handle_join(const ClientMessage& m, const LinkFieldsAnyCount<UserJoinFields>& f);
    void handle_get_play_position(const ClientMessage& m);
    void handle_request_song(const ClientMessage& m, const RequestSongFields& f);
    void handle_name_change(const ClientMessage& m);
    void handle_client_skip(const ClientMessage& m);
    void handle_send_text(const ClientMessage& m, const LinkFieldsAnyCount<SendTextFields>& f);
    void handle_send_picture(const ClientMessage& m);
    void handle_send_emoticon(const ClientMessage& m,
                              const LinkFieldsAnyCount<SendEmoticonFields>& f);
    void handle_send_animated_emoticon(const ClientMessage& m,
                                       const LinkFieldsAnyCount<SendAnimatedEmoticonFields>& f);
    void handle_chat_time(const ClientMessage& m);

    // The message taken apart, inflated no further than its sender may send.
    ClientMessage take_apart(const LinkServerEvent& event) const;
    static ClientMessage take_apart(const LinkServerEvent& event, std::size_t limit);
    std::size_t message_limit(LinkHandle from) const;
    // Takes the event's message apart on a worker; the sender's later events wait for it.
    void take_apart_on_worker(LinkServerEvent event);
    // The message is in: a join lifts the link's small-message limit, and the event joins the
    // queue. Then the sender's waiting events follow, up to its next large message.
    void accept(ClientMessage m);
    void release_waiting(LinkHandle from);
    void log_refusal(const LinkServerEvent& event);
    // Every text of the message within its bound (link_limits.h): `fields` are the texts of
    // its fields as its row made them; without them the bounded fields are read from the
    // payload here.
    static bool within_bounds(const ClientMessage& m, const std::vector<std::string>* fields);
    // A join that makes a user row: counted, and its fields within their bounds.
    static bool makes_user_row(const std::optional<UserJoinFields>& join);
    // The listener may request now: not ahead of the announced interval beyond its allowance
    // and the margin, and not too many requests of its waiting for their details. Counts the
    // request; a request refused for the interval is logged, once per listener and interval.
    bool request_allowed(const ClientMessage& m, const RequestSongFields& f);
    // The typed interval is sent to every user: from now on it is the one requests keep to.
    void announce_interval();

    // Takes the request in: its song details are fetched after those of every request
    // before it, and the row is queued when they come.
    void add_song_request(LinkHandle from, std::string requester, std::string song_id);
    // Fetches the details of the oldest request waiting. A fetch is out whenever a request
    // waits, so this is called only for the first request into an empty queue and, once an
    // answer is in, for the next one.
    void fetch_next_song_detail();
    void set_user_status(int row, std::string_view message, std::string_view status);
    void set_empty_queue_hint(bool shown);

    ServerGlobals& globals_;
    ServerView& view_;
    const ServerTime& time_;
    ServerPlayerPort& player_;
    std::unique_ptr<LinkServer> server_;
    OnlineUsers users_;
    RequestQueue requests_;
    bool running_ = false;
    bool client_skip_on_ = false;
    int online_count_ = 0;
    bool empty_queue_hint_ = true;
    std::string group_name_;
    std::string request_interval_;
    std::vector<LinkHandle> user_handles() const;

    // A request accepted and waiting for its song details.
    struct PendingRequest {
        LinkHandle from = -1;
        std::string requester;
        std::string song_id;
    };
    // A listener's requests: how far ahead of the interval it has run (counted from the
    // arrival of each request taken), when the last one taken arrived, until when a refusal
    // is not logged again, and how many wait.
    struct ListenerRequests {
        std::chrono::steady_clock::time_point ahead_until{};
        std::optional<std::chrono::steady_clock::time_point> last_taken;
        std::chrono::steady_clock::time_point quiet_until{};
        int waiting = 0;
    };
    std::chrono::seconds announced_interval_{0};

    // Connections whose join made them a user: their messages may be large.
    std::unordered_set<LinkHandle> joined_;
    std::size_t unjoined_message_limit_;
    // Oldest first; the front one's details are being fetched.
    std::deque<PendingRequest> pending_requests_;
    std::unordered_map<LinkHandle, ListenerRequests> listener_requests_;

    // Per listener with a message on the relay worker: its later events, in order.
    std::unordered_map<LinkHandle, std::deque<LinkServerEvent>> waiting_events_;

    runtime::DispatchQueue<ClientMessage> queue_;
    // Renewed when the service stops: answers for the old service are dropped.
    runtime::Lifetime service_life_;
    runtime::WorkerPool detail_worker_;
    runtime::WorkerPool relay_worker_;
};

}  // namespace quarvel
