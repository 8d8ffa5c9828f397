#include "client/core/chat/chat_room.h"

#include <utility>

#include "client/core/chat/chat_pictures.h"
#include "client/core/chat/picture_probe.h"

namespace quarvel {

namespace {

constexpr int kChatWidth = 690;
constexpr int kMaxPictureWidth = 176;
constexpr int kEmoticonSide = 120;

bool known_side(int side) {
    return side == kOtherSide || side == kOwnSide;
}

}  // namespace

TextSize picture_display_size(int width, int height) {
    if (width > kMaxPictureWidth) {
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

int ChatRoom::index_of(int serial) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].serial == serial) return static_cast<int>(i);
    }
    return -1;
}

ChatRow* ChatRoom::find(int serial) {
    const int i = index_of(serial);
    return i < 0 ? nullptr : &rows_[static_cast<std::size_t>(i)];
}

void ChatRoom::next_counter() {
    ++counter_;
    if (counter_ == kChatRowLimit) {
        rows_.clear();
        view_.chat_cleared();
        counter_ = 1;
    }
}

std::size_t ChatRoom::held_picture_bytes() const {
    std::size_t held = 0;
    for (const ChatRow& row : rows_) held += row.avatar.size() + row.picture.size();
    return held;
}

void ChatRoom::release_old_pictures() {
    std::size_t held = held_picture_bytes();
    for (ChatRow& row : rows_) {
        if (held <= kChatPictureBytesHeld) return;
        // Swapped out, so the memory goes too.
        if (row.avatar_shown) {
            held -= row.avatar.size();
            Bytes().swap(row.avatar);
        }
        if (row.picture_shown) {
            held -= row.picture.size();
            Bytes().swap(row.picture);
        }
    }
}

int ChatRoom::append(ChatRow row) {
    row.serial = next_serial_++;
    const int serial = row.serial;
    rows_.push_back(std::move(row));
    view_.chat_row_added(static_cast<int>(rows_.size()) - 1);
    release_old_pictures();
    return serial;
}

int ChatRoom::add_text_bubble(int side, Bytes avatar, std::string name, std::string text) {
    const TextSize bubble = measure_bubble(text, measurer_);
    next_counter();
    if (!known_side(side)) return 0;
    ChatRow row;
    row.kind = ChatRowKind::kText;
    row.side = side;
    row.element_id = counter_;
    row.width = bubble.width;
    row.height_inner = bubble.height;
    row.height = bubble.height + 40;
    row.avatar = std::move(avatar);
    row.name = std::move(name);
    row.text = std::move(text);
    return append(std::move(row));
}

int ChatRoom::add_system_line(std::string text) {
    const TextSize m = measurer_.measure(text, 0);
    next_counter();
    ChatRow row;
    row.kind = ChatRowKind::kSystem;
    row.element_id = counter_;
    row.left = (kChatWidth - m.width) / 2 - 10;
    row.top = 2;
    row.width = m.width + 20;
    row.height_inner = m.height + 12;
    row.height = 40;
    row.text = std::move(text);
    return append(std::move(row));
}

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
    row.name = std::move(name);
    row.picture = std::move(picture);
    return append(std::move(row));
}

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
    row.name = std::move(name);
    row.picture = std::move(gif);
    return append(std::move(row));
}

int ChatRoom::add_now_playing_card(Bytes admin_avatar, Bytes cover, std::string song_name,
                                   std::string artists, std::string requester) {
    ChatRow row;
    row.kind = ChatRowKind::kCard;
    row.height = 136;
    row.width = 300;
    row.height_inner = 100;
    row.name = "正在播放歌曲";
    row.avatar = std::move(admin_avatar);
    row.picture = std::move(cover);
    row.song_name = std::move(song_name);
    row.artists = std::move(artists);
    row.requester = std::move(requester);
    return append(std::move(row));
}

void ChatRoom::set_avatar(int serial, Bytes avatar) {
    ChatRow* row = find(serial);
    if (!row) return;
    row->avatar = std::move(avatar);
    row->avatar_shown = false;
    view_.chat_row_changed(index_of(serial), ChatRowPart::kAvatar);
    release_old_pictures();
}

void ChatRoom::set_picture(int serial, Bytes picture) {
    ChatRow* row = find(serial);
    if (!row) return;
    row->picture = std::move(picture);
    row->picture_shown = false;
    view_.chat_row_changed(index_of(serial), ChatRowPart::kPicture);
    release_old_pictures();
}

void ChatRoom::picture_shown(int serial, ChatRowPart part) {
    ChatRow* row = find(serial);
    if (!row) return;
    (part == ChatRowPart::kAvatar ? row->avatar_shown : row->picture_shown) = true;
    release_old_pictures();
}

bool ChatRoom::remove_row(int index) {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
    rows_.erase(rows_.begin() + index);
    view_.chat_row_removed(index);
    return true;
}

void ChatRoom::clear() {
    rows_.clear();
    view_.chat_cleared();
}

}  // namespace quarvel
