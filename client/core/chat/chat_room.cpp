/*
 * Keeps the chat's rows in a deque ordered by serial, tells the ChatView of each change, and
 * counts the avatar and picture bytes the rows hold. Each add_ method moves the row counter first,
 * then builds the row and hands it to append, which numbers it and lets old bytes go. Bytes the
 * view reports through picture_shown enter shown_, and release_old_pictures empties those rows'
 * bytes, oldest serial first, while the total stays above kChatPictureBytesHeld. The set_ methods
 * find a row again by its serial after it was added.
 */
#include "client/core/chat/chat_room.h"

#include <algorithm>
#include <utility>

#include "base/text/display_text.h"
#include "client/core/chat/chat_pictures.h"
#include "client/core/chat/picture_probe.h"

namespace quarvel {

namespace {

// kChatWidth centres system lines; the other two size pictures and emoticons.
constexpr int kChatWidth = 690;
constexpr int kMaxPictureWidth = 176;
constexpr int kEmoticonSide = 120;

bool known_side(int side) {
    return side == kOtherSide || side == kOwnSide;
}

}  // namespace

// Only pictures wider than 176 shrink: 352 x 200 shows as 176 x 100, and 100 x 300 stays as it is.
TextSize picture_display_size(int width, int height) {
    if (width > kMaxPictureWidth) {
        // Done in long long so height x 176 cannot overflow int.
        const long long scaled = static_cast<long long>(height) * kMaxPictureWidth / width;
        return {kMaxPictureWidth, static_cast<int>(scaled)};
    }
    return {width, height};
}

ChatRoom::ChatRoom(ChatView& view, const TextMeasurer& measurer)
    : view_(view), measurer_(measurer) {}

const ChatRow* ChatRoom::row_at(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(index)];
}

// Binary search, which holds because rows are only appended with rising serials and removals keep
// that order.
int ChatRoom::index_of(int serial) const {
    const auto at = std::lower_bound(rows_.begin(), rows_.end(), serial,
                                     [](const ChatRow& row, int s) { return row.serial < s; });
    if (at == rows_.end() || at->serial != serial) return -1;
    return static_cast<int>(at - rows_.begin());
}

ChatRow* ChatRoom::find(int serial) {
    const int i = index_of(serial);
    return i < 0 ? nullptr : &rows_[static_cast<std::size_t>(i)];
}

// At 499 the counter becomes 500, the chat empties, and the counter restarts at 1, so the row
// being added gets element_id 1.
void ChatRoom::next_counter() {
    ++counter_;
    if (counter_ == kChatRowLimit) {
        forget_rows();
        view_.chat_cleared();
        counter_ = 1;
    }
}

void ChatRoom::forget_rows() {
    rows_.clear();
    held_bytes_ = 0;
    shown_.clear();
}

// held_bytes_ moves by the difference, so it stays equal to the sum over all rows.
void ChatRoom::replace_bytes(Bytes& held, Bytes bytes) {
    held_bytes_ -= held.size();
    held_bytes_ += bytes.size();
    // Swapped out, so the memory goes too.
    Bytes(std::move(bytes)).swap(held);
}

void ChatRoom::release_old_pictures() {
    // Also stops once shown_ is empty, so bytes not yet shown can keep the total above the limit.
    while (held_bytes_ > kChatPictureBytesHeld && !shown_.empty()) {
        const int serial = *shown_.begin();
        shown_.erase(shown_.begin());
        ChatRow* row = find(serial);
        // A serial whose row was removed or cleared is simply dropped.
        if (!row) continue;
        // A part not shown yet keeps its bytes; once shown, the row comes back here.
        if (row->avatar_shown) replace_bytes(row->avatar, {});
        if (row->picture_shown) replace_bytes(row->picture, {});
    }
}

int ChatRoom::append(ChatRow row) {
    row.serial = next_serial_++;
    const int serial = row.serial;
    // A new row is not in shown_, so the release below never takes its bytes.
    held_bytes_ += row.avatar.size() + row.picture.size();
    rows_.push_back(std::move(row));
    view_.chat_row_added(static_cast<int>(rows_.size()) - 1, rows_.back());
    release_old_pictures();
    return serial;
}

// The text is measured before the counter moves, and the counter moves even when the side is
// refused.
int ChatRoom::add_text_bubble(int side, Bytes avatar, std::string name, std::string text) {
    // Its lines stay, measured as they show.
    text = display_safe_lines(text);
    const TextSize bubble = measure_bubble(text, measurer_);
    next_counter();
    if (!known_side(side)) return 0;
    ChatRow row;
    row.kind = ChatRowKind::kText;
    row.side = side;
    row.element_id = counter_;
    row.width = bubble.width;
    row.height_inner = bubble.height;
    // The row is 40 taller than its bubble.
    row.height = bubble.height + 40;
    row.avatar = std::move(avatar);
    row.name = display_safe(name);
    row.text = std::move(text);
    return append(std::move(row));
}

int ChatRoom::add_system_line(std::string text) {
    text = display_safe(text);
    const TextSize m = measurer_.measure(text, 0);
    next_counter();
    ChatRow row;
    row.kind = ChatRowKind::kSystem;
    row.element_id = counter_;
    // Centres the background, which is 20 wider than the text: a text 100 wide gives left 285,
    // width 120, centre 345 = 690 / 2.
    row.left = (kChatWidth - m.width) / 2 - 10;
    row.top = 2;
    row.width = m.width + 20;
    row.height_inner = m.height + 12;
    row.height = 40;
    row.text = std::move(text);
    return append(std::move(row));
}

// A picture whose header is not recognised probes as 0 x 0 and gets a zero-sized bubble.
int ChatRoom::add_picture_bubble(int side, Bytes avatar, std::string name, Bytes picture) {
    ProbedPicture probed;
    probe_image_size(picture, probed);
    next_counter();
    if (!known_side(side)) return 0;
    const TextSize shown = picture_display_size(probed.width, probed.height);
    ChatRow row;
    row.kind = ChatRowKind::kPicture;
    row.side = side;
    row.element_id = counter_;
    row.width = shown.width;
    row.height_inner = shown.height;
    row.height = shown.height + 40;
    row.avatar = std::move(avatar);
    row.name = display_safe(name);
    row.picture = std::move(picture);
    return append(std::move(row));
}

// Emoticons keep a fixed 120 x 120 whatever their bytes' size.
int ChatRoom::add_emoticon_bubble(int side, Bytes avatar, std::string name, Bytes gif) {
    next_counter();
    if (!known_side(side)) return 0;
    ChatRow row;
    row.kind = ChatRowKind::kEmoticon;
    row.side = side;
    row.element_id = counter_;
    row.width = kEmoticonSide;
    row.height_inner = kEmoticonSide;
    row.height = 160;
    row.avatar = std::move(avatar);
    row.name = display_safe(name);
    row.picture = std::move(gif);
    return append(std::move(row));
}

// A card has no side check and leaves element_id at 0.
int ChatRoom::add_now_playing_card(Bytes admin_avatar, Bytes cover, std::string song_name,
                                   std::string artists, std::string requester) {
    next_counter();
    ChatRow row;
    row.kind = ChatRowKind::kCard;
    row.height = 136;
    row.width = 300;
    row.height_inner = 100;
    row.name = "正在播放歌曲";
    row.avatar = std::move(admin_avatar);
    row.picture = std::move(cover);
    row.song_name = display_safe(song_name);
    row.artists = display_safe(artists);
    row.requester = display_safe(requester);
    return append(std::move(row));
}

void ChatRoom::set_avatar(int serial, Bytes avatar) {
    ChatRow* row = find(serial);
    if (!row) return;
    replace_bytes(row->avatar, std::move(avatar));
    // The new bytes are not shown yet, so the release below keeps them until the view reports them
    // again.
    row->avatar_shown = false;
    view_.chat_row_changed(index_of(serial), *row, ChatRowPart::kAvatar);
    release_old_pictures();
}

void ChatRoom::set_picture(int serial, Bytes picture) {
    ChatRow* row = find(serial);
    if (!row) return;
    replace_bytes(row->picture, std::move(picture));
    row->picture_shown = false;
    view_.chat_row_changed(index_of(serial), *row, ChatRowPart::kPicture);
    release_old_pictures();
}

void ChatRoom::set_card_texts(int serial, std::string song_name, std::string artists) {
    ChatRow* row = find(serial);
    // Only cards take song texts; any other row is left unchanged.
    if (!row || row->kind != ChatRowKind::kCard) return;
    row->song_name = display_safe(song_name);
    row->artists = display_safe(artists);
    view_.chat_row_changed(index_of(serial), *row, ChatRowPart::kTexts);
}

void ChatRoom::picture_shown(int serial, ChatRowPart part) {
    ChatRow* row = find(serial);
    // Song texts hold no bytes, so kTexts has nothing to release.
    if (!row || part == ChatRowPart::kTexts) return;
    (part == ChatRowPart::kAvatar ? row->avatar_shown : row->picture_shown) = true;
    shown_.insert(serial);
    release_old_pictures();
}

// Neither removal nor clearing changes the row counter or the next serial.
bool ChatRoom::remove_row(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
    const auto row = rows_.begin() + index;
    held_bytes_ -= row->avatar.size() + row->picture.size();
    shown_.erase(row->serial);
    rows_.erase(row);
    view_.chat_row_removed(index);
    return true;
}

void ChatRoom::clear() {
    forget_rows();
    view_.chat_cleared();
}

}  // namespace quarvel
