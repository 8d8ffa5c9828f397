#pragma once
// The chat list as plain rows: text, picture and emoticon bubbles of either side, centred
// system lines and now-playing cards, with the row counter that numbers the rows' own elements
// and empties the list when it comes round to 500. Cards count toward those 500 too, so a client
// left running for weeks never holds more rows than that. Rows whose pictures (or a card's song
// texts) are still on their way are shown at once and filled in when they arrive (found again
// by their serial). Adding a row costs the same however many came before it. What the room tells
// of its changes (the row they concern with each) is a ChatView of it.
//
// Names, system lines and card texts come from peers and services: they are kept as one line
// each (display_safe), and a message's text keeps its line breaks but no other control
// character, so nothing they hold can draw a line of its own.

#include <deque>
#include <set>
#include <string>

#include "base/bytes.h"
#include "client/core/chat/bubble_measure.h"

namespace quarvel {

// The side of a bubble: a message of another user, or one's own. Both lay out alike and differ
// only in colour.
enum BubbleSide : int { kOtherSide = 1, kOwnSide = 2 };

enum class ChatRowKind { kText, kPicture, kEmoticon, kSystem, kCard };

// The counter value at which the chat empties and starts again at 1.
inline constexpr int kChatRowLimit = 500;

struct ChatRow {
    int serial = 0;  // unique over the run
    ChatRowKind kind = ChatRowKind::kText;
    int side = kOtherSide;
    int element_id = 0;  // the row counter's value for the row's own element (0 on a card)
    int height = 40;
    // The row's own element (bubble, picture, emoticon or system-line background): its place
    // and size inside the row.
    int left = 74;
    int top = 30;
    int width = 0;
    int height_inner = 0;
    std::string name;  // sender; on a card the title "正在播放歌曲"
    std::string text;  // a text bubble's or system line's text
    // The sender's avatar (a card: the administrator's), and the picture, emoticon or card's
    // cover, as they came; empty until known, and again once the chat let them go (see
    // kChatPictureBytesHeld). Bytes are let go only once the view has shown them.
    Bytes avatar;
    Bytes picture;
    bool avatar_shown = false;
    bool picture_shown = false;
    // Now-playing card.
    std::string song_name;
    std::string artists;
    std::string requester;
};

// What of a row arrived after the row was added: a picture, or a card's song texts.
enum class ChatRowPart { kAvatar, kPicture, kTexts };

class ChatView {
  public:
    virtual ~ChatView() = default;
    // `row` came, at the end, at `index`.
    virtual void chat_row_added(int index, const ChatRow& row) = 0;
    // The avatar, picture or card texts of `row` (at `index`) arrived.
    virtual void chat_row_changed(int index, const ChatRow& row, ChatRowPart part) = 0;
    virtual void chat_row_removed(int index) = 0;
    virtual void chat_cleared() = 0;
};

class ChatRoom {
  public:
    // System lines measure in the default font.
    ChatRoom(ChatView& view, const TextMeasurer& measurer);
    // The row counter, which numbers the rows' own elements (element_id); 1 at start-up.
    int row_counter() const { return counter_; }

    const std::deque<ChatRow>& rows() const { return rows_; }
    // The row at `index`, or none when there is no such row (a list's event may name a row the
    // room has let go).
    const ChatRow* row_at(int index) const;
    // -1 when the row is gone.
    int index_of(int serial) const;
    // The picture bytes the rows hold now; at most about kChatPictureBytesHeld.
    std::size_t held_picture_bytes() const { return held_bytes_; }

    // Each returns the new row's serial, or 0 when no row was added (a side other than 1 or 2:
    // the counter has still moved on).
    int add_text_bubble(int side, Bytes avatar, std::string name, std::string text);
    int add_system_line(std::string text);
    int add_picture_bubble(int side, Bytes avatar, std::string name, Bytes picture);
    int add_emoticon_bubble(int side, Bytes avatar, std::string name, Bytes gif);
    // The card moves the counter as every row does, but has no element of its own.
    int add_now_playing_card(Bytes admin_avatar, Bytes cover, std::string song_name,
                             std::string artists, std::string requester);

    void set_avatar(int serial, Bytes avatar);
    // A card's song name and artists, once its song's details came.
    void set_card_texts(int serial, std::string song_name, std::string artists);
    // An emoticon's or a card cover's picture (a picture bubble keeps its size).
    void set_picture(int serial, Bytes picture);
    // The view has shown that part of the row (or has no place for it): its bytes may go.
    void picture_shown(int serial, ChatRowPart part);

    // The chat menus.
    bool remove_row(int index);
    void clear();

  private:
    // Raises the counter; at the limit the chat empties and the counter starts again.
    void next_counter();
    int append(ChatRow row);
    ChatRow* find(int serial);
    // Lets the oldest rows' picture bytes go while the rows hold more than allowed; bytes the
    // view has not shown yet stay until it has.
    void release_old_pictures();
    // Replaces a row's avatar or picture bytes, keeping the count of what the rows hold.
    void replace_bytes(Bytes& held, Bytes bytes);
    void forget_rows();

    int counter_ = 1;
    ChatView& view_;
    const TextMeasurer& measurer_;
    // In the order they were added, so by rising serial.
    std::deque<ChatRow> rows_;
    int next_serial_ = 1;
    // What the rows' avatar and picture bytes come to.
    std::size_t held_bytes_ = 0;
    // Rows with bytes the view has shown (that may go), by serial: the oldest first.
    std::set<int> shown_;
};

// The shown size of a picture of that size: at most 176 wide, keeping its shape.
TextSize picture_display_size(int width, int height);

}  // namespace quarvel
