#include "client/core/link/client_chat.h"

#include <utility>

#include "client/core/chat/chat_pictures.h"
#include "client/core/client_globals.h"
#include "client/core/client_texts.h"
#include "client/core/link/server_sender.h"
#include "toolkit/link/link_catalogue.h"

namespace quarvel {

namespace {

constexpr std::string_view kSendFailed = "发送失败！";

}  // namespace

ClientChat::ClientChat(ClientGlobals& globals, ServerSender& sender, ChatDisplay& display,
                       const TextMeasurer& measurer, LocalTimeSource local_time)
    : globals_(globals),
      sender_(sender),
      display_(display),
      local_time_(local_time ? std::move(local_time) : system_local_time()),
      room_(*this, measurer) {}

// ---- The room's changes ----------------------------------------------------------------------

void ClientChat::chat_row_added(int index, const ChatRow& row) {
    display_.chat_row_added(index, row);
    // Pictures (each decoded once, later) show their placeholders meanwhile.
    if (!row.avatar.empty()) queue_chat_picture(row.serial, ChatRowPart::kAvatar);
    if (!row.picture.empty()) queue_chat_picture(row.serial, ChatRowPart::kPicture);
}

void ClientChat::chat_row_changed(int index, const ChatRow& row, ChatRowPart part) {
    if (part == ChatRowPart::kTexts) {
        display_.chat_row_texts_changed(index, row);
    } else {
        queue_chat_picture(row.serial, part);
    }
}

void ClientChat::chat_row_removed(int index) {
    display_.chat_row_removed(index);
}

void ClientChat::chat_cleared() {
    display_.chat_cleared();
}

void ClientChat::queue_chat_picture(int serial, ChatRowPart part) {
    const std::pair<int, ChatRowPart> item{serial, part};
    if (!waiting_pictures_.insert(item).second) return;
    // A pass is on its way whenever pictures wait: only the first one arms it.
    const bool idle = pictures_.empty();
    pictures_.push_back(item);
    if (idle) runtime::after(0, life_.token(), [this] { show_next_chat_picture(); });
}

void ClientChat::show_next_chat_picture() {
    const auto [serial, part] = pictures_.front();
    pictures_.pop_front();
    waiting_pictures_.erase({serial, part});
    if (!pictures_.empty()) runtime::after(0, life_.token(), [this] { show_next_chat_picture(); });
    // The row may have gone meanwhile, or let its bytes go.
    const int index = room_.index_of(serial);
    if (index < 0) return;
    display_.show_chat_picture(index, room_.rows()[static_cast<std::size_t>(index)], part);
    // The cell holds the picture now, decoded at its size: the room may let the bytes go.
    room_.picture_shown(serial, part);
}

// ---- Time lines ------------------------------------------------------------------------------

void ClientChat::time_line_check() {
    if (time_line_due(minute_of_day(local_time_()), last_chat_minute_)) {
        add_system_line(send_chat_time());
    }
}

std::string ClientChat::send_chat_time() {
    const LocalTime now = local_time_();
    last_chat_minute_ = minute_of_day(now);
    sender_.send(link_name::kChatTime, link_text_payload(std::to_string(last_chat_minute_)));
    return chat_time_text(now);
}

// ---- What the listener sends -----------------------------------------------------------------

bool ClientChat::send_as_listener(std::string_view name, std::string_view content) {
    if (!sender_.send(
            name, link_fields_payload({globals_.own_avatar_url, sender_.nickname(), content}))) {
        display_.show_error_box(kSendFailed, kErrorTitle);
        return false;
    }
    return true;
}

bool ClientChat::send_chat_text(const std::string& text) {
    if (text.empty()) return false;
    return send_as_listener(link_name::kSendText, text);
}

bool ClientChat::send_chat_picture(std::string_view file_bytes) {
    const std::string encoded = encode_chat_picture(file_bytes);
    if (encoded.empty()) {
        display_.show_error_box(kSendFailed, kErrorTitle);
        return false;
    }
    return send_as_listener(link_name::kSendPicture, encoded);
}

bool ClientChat::send_emoticon(const std::string& url) {
    return send_as_listener(link_name::kSendAnimatedEmoticon, url);
}

// ---- Rows ------------------------------------------------------------------------------------

int ClientChat::add_system_line(std::string text) {
    return room_.add_system_line(std::move(text));
}

int ClientChat::add_text_bubble(int side, const std::string& avatar_url, std::string name,
                                std::string text) {
    const int serial = room_.add_text_bubble(side, {}, std::move(name), std::move(text));
    fetch_avatar(serial, avatar_url);
    return serial;
}

int ClientChat::add_now_playing_card(const std::string& cover_url, std::string song_name,
                                     std::string artists, std::string requester) {
    const int serial = room_.add_now_playing_card({}, {}, std::move(song_name), std::move(artists),
                                                  std::move(requester));
    fetch_avatar(serial, globals_.admin_avatar_url);
    fetch_picture(serial, cover_url);
    return serial;
}

void ClientChat::fill_now_playing_card(int serial, const std::string& cover_url,
                                       std::string song_name, std::string artists) {
    if (room_.index_of(serial) < 0) return;
    room_.set_card_texts(serial, std::move(song_name), std::move(artists));
    fetch_picture(serial, cover_url);
}

int ClientChat::side_of(const std::string& sender) const {
    return sender == sender_.nickname() ? kOwnSide : kOtherSide;
}

void ClientChat::add_received_text(const std::string& avatar_url, std::string sender,
                                   std::string text) {
    const int side = side_of(sender);
    add_text_bubble(side, avatar_url, std::move(sender), std::move(text));
}

void ClientChat::add_received_picture(const std::string& avatar_url, std::string sender,
                                      const std::string& base64_picture) {
    const int side = side_of(sender);
    const int serial =
        room_.add_picture_bubble(side, {}, std::move(sender), decode_chat_picture(base64_picture));
    fetch_avatar(serial, avatar_url);
}

void ClientChat::add_received_emoticon(const std::string& avatar_url, std::string sender,
                                       const std::string& gif_url) {
    const int serial = room_.add_emoticon_bubble(kOtherSide, {}, std::move(sender), {});
    fetch_avatar(serial, avatar_url);
    fetch_picture(serial, gif_url);
}

void ClientChat::fetch_avatar(int serial, const std::string& url) {
    if (serial == 0 || url.empty() || !globals_.fetcher) return;
    globals_.fetcher->fetch_picture(url, life_.token(), [this, serial](const FetchResult& r) {
        if (r.ok()) room_.set_avatar(serial, r.bytes);
    });
}

void ClientChat::fetch_picture(int serial, const std::string& url) {
    if (serial == 0 || url.empty() || !globals_.fetcher) return;
    globals_.fetcher->fetch_picture(url, life_.token(), [this, serial](const FetchResult& r) {
        if (r.ok()) room_.set_picture(serial, r.bytes);
    });
}

}  // namespace quarvel
