#pragma once
// Every message the server and the client exchange: the names, who sends them,
// the shape of each payload, and the builders and parsers for the payloads
// both programs take apart. Text here is UTF-8; it becomes GBK only in the
// payload bytes (the request list alone travels as UTF-8).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace quarvel {

namespace link_name {
// Client to server.
inline constexpr std::string_view kUserJoin = "用户加入";
inline constexpr std::string_view kNameChange = "姓名变更";
inline constexpr std::string_view kChatTime = "聊天时间";
inline constexpr std::string_view kGetPlayPosition = "取播放位置";
inline constexpr std::string_view kRequestSong = "点播歌曲";
inline constexpr std::string_view kClientSkip = "客户端切歌";
inline constexpr std::string_view kSendText = "发送信息";
inline constexpr std::string_view kSendPicture = "发送图片";
inline constexpr std::string_view kSendAnimatedEmoticon = "发送动态表情";
inline constexpr std::string_view kSendEmoticon = "发送表情";
// Server to client.
inline constexpr std::string_view kFirstFetch = "首次获取";
inline constexpr std::string_view kSystemRandom = "系统随机";
inline constexpr std::string_view kSongStarted = "歌曲播放";
inline constexpr std::string_view kSongComment = "歌曲评论";
inline constexpr std::string_view kFloorComment = "楼层评论";
inline constexpr std::string_view kPlayPosition = "播放位置";
inline constexpr std::string_view kPlayPositionMoved = "播放位置变动";
inline constexpr std::string_view kPauseSong = "暂停歌曲";
inline constexpr std::string_view kResumeSong = "播放歌曲";
inline constexpr std::string_view kLoginState = "登录状态";
inline constexpr std::string_view kWhoJoined = "谁登陆了";
inline constexpr std::string_view kWhoLeft = "谁离开了";
inline constexpr std::string_view kLyricLine = "歌词变更";
inline constexpr std::string_view kRequestsForbidden = "禁止点歌";
inline constexpr std::string_view kRequestsAllowed = "正常点歌";
inline constexpr std::string_view kUninstall = "卸载";
inline constexpr std::string_view kSkipNotice = "切歌提示";
inline constexpr std::string_view kSkipAllowed = "允许切歌";
inline constexpr std::string_view kSkipForbidden = "禁止切歌";
inline constexpr std::string_view kSkipButtonShown = "切歌按钮显示";
inline constexpr std::string_view kRequestInterval = "时间间隔";
inline constexpr std::string_view kFewRequestsLeft = "歌曲剩余不足";
inline constexpr std::string_view kSongProgress = "歌曲进度";
inline constexpr std::string_view kChatTimeRelay = "聊天时间获取";
inline constexpr std::string_view kSongTime = "歌曲时间";
inline constexpr std::string_view kOnlineUsers = "在线用户";
inline constexpr std::string_view kRequestList = "已点歌曲";
inline constexpr std::string_view kRequestListEmpty = "已点歌曲为空";
inline constexpr std::string_view kGroupNameAndCount = "群名称和人数";
inline constexpr std::string_view kReceivedText = "收到信息";
inline constexpr std::string_view kReceivedPicture = "收到图片";
inline constexpr std::string_view kReceivedAnimatedEmoticon = "收到动态表情";
inline constexpr std::string_view kReceivedEmoticon = "收到表情";
inline constexpr std::string_view kOnlineCount = "在线人数";
}  // namespace link_name

enum class LinkDirection { to_server, to_client };

// How a payload is laid out.
enum class LinkPayloadShape {
    empty,         // no bytes
    whole_text,    // one GBK text, the whole payload
    fields,        // GBK text fields joined by the field separator
    zero_byte,     // the single byte 0x00
    request_list,  // RequestListPayload
    online_users,  // OnlineUserListPayload
};

struct LinkMessageKind {
    std::string_view name;
    LinkDirection direction;
    LinkPayloadShape shape;
    int field_count;          // for `fields`: the count a receiver acts on; 0 otherwise
    bool sent;                // the sending program sends it
    bool read;                // the receiving program acts on it
    std::string_view fields;  // what the payload holds, field by field
};

// The whole catalogue, client-to-server messages first.
std::span<const LinkMessageKind> link_message_kinds();

// The entry of that name for that direction; null when there is none.
const LinkMessageKind* find_link_message_kind(std::string_view name, LinkDirection direction);

// The field separator, UTF-8 here and the 7 bytes 67 A1 BE 2A A1 BF 63 in GBK.
inline constexpr std::string_view kLinkFieldSeparator = "g【*】c";

// The one-byte payload of 卸载, 禁止点歌, 正常点歌, 允许切歌 and 禁止切歌.
inline constexpr std::string_view kLinkZeroBytePayload{"\0", 1};

// The most fields a payload may split into. No message has more than three; a
// payload with more is no message of ours and gives no fields at all. The
// pieces are counted before any is made, so a payload of nothing but
// separators costs one pass over its text and no more.
inline constexpr std::size_t kLinkFieldsMax = 16;

// Splits text at every separator the way the programs always have: pieces in
// order, an empty piece before the first or between two separators kept, an
// empty piece after a trailing separator dropped. Empty text has no pieces,
// and so has a text of more than `max_pieces` pieces.
std::vector<std::string> split_link_text(std::string_view text, std::string_view separator,
                                         std::size_t max_pieces = SIZE_MAX);
// The pieces split_link_text would give, counted without making them; once the
// count passes `limit` it stops there and gives limit + 1.
std::size_t count_link_pieces(std::string_view text, std::string_view separator,
                              std::size_t limit = SIZE_MAX);

// The fields of a GBK payload: its text up to the first zero byte, as UTF-8,
// split at the field separator; none for more than kLinkFieldsMax fields.
std::vector<std::string> link_payload_fields(std::string_view payload);
// The fields of a GBK payload as counted on its bytes, before its text is made:
// never fewer than the text holds (the separator's bytes may also stand inside
// a two-byte character), and no further than `limit` + 1.
std::size_t count_link_payload_fields(std::string_view payload, std::size_t limit);

// The fields when there are exactly `count` of them, else nothing: a message
// with any other count is dropped.
std::optional<std::vector<std::string>> link_payload_fields(std::string_view payload,
                                                            std::size_t count);

// A payload of one text, as GBK.
Bytes link_text_payload(std::string_view text);
// A payload's text (up to its first zero byte) as UTF-8.
std::string link_payload_text(std::string_view payload);
// Fields joined by the separator, as GBK.
Bytes link_fields_payload(std::initializer_list<std::string_view> fields);

// A message with a GBK payload made of the fields joined by the separator
// (one field makes a whole-text payload). Empty when it cannot be built.
Bytes build_link_fields_message(std::string_view name,
                                std::initializer_list<std::string_view> fields);

// One row of the request queue as it travels in 已点歌曲.
struct RequestListRow {
    std::string song_name;
    std::string requester;
    bool operator==(const RequestListRow&) const = default;
};

// The rows in queue order (first queued first); the payload lists the newest
// first, each record as name, seven 0x07, requester, six 0x06, all UTF-8.
Bytes build_request_list_payload(std::span<const RequestListRow> rows);
// Back to queue order. A record without a requester gives an empty one.
std::vector<RequestListRow> parse_request_list_payload(std::string_view payload);

// The nicknames in the server's list order; the payload is GBK
// "在线用户（" + the nicknames from the last to the first, each followed by
// "|", + "）".
Bytes build_online_user_list_payload(std::span<const std::string> nicknames);
// The nicknames in payload order (the server's last row first); none when
// the payload lacks the opening or the closing text.
std::vector<std::string> parse_online_user_list_payload(std::string_view payload);

}  // namespace quarvel
