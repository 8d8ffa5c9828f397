#pragma once
// The client's chat: its rows (ChatRoom) with the row counter, the time lines and the minute
// they count from, what the listener sends (text, pictures, emoticons, 聊天时间), and the
// peers' messages the dispatcher hands over. Avatars, pictures and emoticons from peers go
// through the Fetcher: a row shows at once and its pictures fill in when they arrive, so a slow
// host holds up nothing else. Whatever shows the chat is its ChatDisplay, told each change with
// the row it concerns. Window thread only.

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "client/core/chat/bubble_measure.h"
#include "client/core/chat/chat_room.h"
#include "client/core/chat/chat_time.h"
#include "platform/runtime/continuation.h"

namespace quarvel {

class ServerSender;
struct ClientGlobals;

// What shows the chat: each change of its rows with the row it concerns, and each picture when
// its turn to be decoded comes. The pictures come one a pass of the event loop, so whatever else
// came (the link's next messages, a click) is handled between two; a burst of rows holds up
// nothing.
class ChatDisplay {
  public:
    virtual ~ChatDisplay() = default;
    // Lays `row` out at the end, at `index`; its pictures show placeholders until they come.
    virtual void chat_row_added(int index, const ChatRow& row) = 0;
    // A card's song texts came.
    virtual void chat_row_texts_changed(int index, const ChatRow& row) = 0;
    // The avatar or picture of `row`, to be decoded into its place now (it may be empty, or
    // have no place in the row).
    virtual void show_chat_picture(int index, const ChatRow& row, ChatRowPart part) = 0;
    virtual void chat_row_removed(int index) = 0;
    virtual void chat_cleared() = 0;
    // A message box with the error icon (a chat message that could not be sent).
    virtual void show_error_box(std::string_view text, std::string_view title) = 0;
};

class ClientChat : private ChatView {
  public:
    // Sends go through `sender`, under its nickname; the listener's own avatar address, the
    // administrator's and the fetch helper are the globals'.
    ClientChat(ClientGlobals& globals, ServerSender& sender, ChatDisplay& display,
               const TextMeasurer& measurer, LocalTimeSource local_time = system_local_time());
    ClientChat(const ClientChat&) = delete;
    ClientChat& operator=(const ClientChat&) = delete;

    ChatRoom& room() { return room_; }
    const ChatRoom& room() const { return room_; }
    int row_counter() const { return room_.row_counter(); }

    // ---- Time lines ----
    // The minute of the day of the last 聊天时间 any client announced.
    int last_chat_minute() const { return last_chat_minute_; }
    // 聊天时间获取: another client announced a time line.
    void set_last_chat_minute(int minute) { last_chat_minute_ = minute; }
    // A time line when two minutes have passed since the last one any client announced.
    void time_line_check();
    // Sends 聊天时间 with the minute of the day, which becomes last_chat_minute; returns the
    // time text ("9:05").
    std::string send_chat_time();

    // ---- What the listener sends ----
    // Each: false when nothing went out. An empty text sends nothing and says nothing; a failed
    // send shows the box "发送失败！".
    bool send_chat_text(const std::string& text);
    // The picture file's bytes, already checked (chat_pictures.h).
    bool send_chat_picture(std::string_view file_bytes);
    bool send_emoticon(const std::string& url);

    // ---- Rows ----
    int add_system_line(std::string text);
    // A bubble whose avatar is fetched from `avatar_url` and fills in when it arrives.
    int add_text_bubble(int side, const std::string& avatar_url, std::string name,
                        std::string text);
    // The now-playing card: the administrator's avatar (from the update file's address, else
    // the built-in one the view draws) and the cover fill in when they arrive.
    int add_now_playing_card(const std::string& cover_url, std::string song_name,
                             std::string artists, std::string requester);
    // A card added before its song's details came: its texts, and its cover when it arrives.
    void fill_now_playing_card(int serial, const std::string& cover_url, std::string song_name,
                               std::string artists);
    // Peers' messages (收到信息, 收到图片, 收到动态表情): one's own on the own side. A picture
    // that fails its checks shows as an empty picture; nothing decodes it.
    void add_received_text(const std::string& avatar_url, std::string sender, std::string text);
    void add_received_picture(const std::string& avatar_url, std::string sender,
                              const std::string& base64_picture);
    void add_received_emoticon(const std::string& avatar_url, std::string sender,
                               const std::string& gif_url);

  private:
    // ---- ChatView: the room's changes, shown; their pictures wait for their turn ----
    void chat_row_added(int index, const ChatRow& row) override;
    void chat_row_changed(int index, const ChatRow& row, ChatRowPart part) override;
    void chat_row_removed(int index) override;
    void chat_cleared() override;
    void queue_chat_picture(int serial, ChatRowPart part);
    void show_next_chat_picture();

    // The side of a received bubble: one's own when the sender's nickname is the listener's.
    int side_of(const std::string& sender) const;
    // Sends `content` under `name` with the listener's avatar address and nickname; a failed
    // send shows the box "发送失败！".
    bool send_as_listener(std::string_view name, std::string_view content);
    void fetch_avatar(int serial, const std::string& url);
    void fetch_picture(int serial, const std::string& url);

    ClientGlobals& globals_;
    ServerSender& sender_;
    ChatDisplay& display_;
    LocalTimeSource local_time_;
    int last_chat_minute_ = 0;
    ChatRoom room_;
    // (row serial, part) of the pictures waiting to be shown, oldest first; a pass of the event
    // loop is on its way while any wait.
    std::deque<std::pair<int, ChatRowPart>> pictures_;
    // The same, to find one among them at once (a burst of rows queues thousands).
    std::set<std::pair<int, ChatRowPart>> waiting_pictures_;
    // Fetched pictures for a chat that is gone are dropped.
    runtime::Lifetime life_;
};

}  // namespace quarvel
