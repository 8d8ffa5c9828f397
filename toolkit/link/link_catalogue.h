#pragma once
// Every message the server and the client exchange: the names, who sends them,
// the shape of each payload, and the builders and parsers for the payloads
// both programs take apart. Text here is UTF-8; it becomes GBK only in the
// payload bytes (the request list alone travels as UTF-8).

#include <array>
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

namespace link_catalogue_detail {
using D = LinkDirection;
using S = LinkPayloadShape;
namespace n = link_name;

inline constexpr std::array<LinkMessageKind, 44> kLinkMessageKinds{{
    {n::kUserJoin, D::to_server, S::fields, 2, true, true,
     "1 nickname, 2 the client's own IPv4 address text"},
    {n::kGetPlayPosition, D::to_server, S::empty, 0, true, true, ""},
    {n::kRequestSong, D::to_server, S::fields, 2, true, true, "1 requester nickname, 2 song id"},
    {n::kNameChange, D::to_server, S::whole_text, 0, true, true, "the new nickname"},
    {n::kClientSkip, D::to_server, S::whole_text, 0, true, true,
     "the nickname of the one who skips"},
    {n::kSendText, D::to_server, S::fields, 3, true, true, "1 avatar URL, 2 nickname, 3 text"},
    {n::kSendPicture, D::to_server, S::fields, 3, true, true,
     "1 avatar URL, 2 nickname, 3 Base64 of a compressed block of the picture file"},
    {n::kSendEmoticon, D::to_server, S::fields, 3, false, true,
     "1 avatar URL, 2 nickname, 3 emoticon"},
    {n::kSendAnimatedEmoticon, D::to_server, S::fields, 3, true, true,
     "1 avatar URL, 2 nickname, 3 URL of the animated picture"},
    {n::kChatTime, D::to_server, S::whole_text, 0, true, true, "minutes since local midnight"},

    {n::kFirstFetch, D::to_client, S::fields, 2, true, true,
     "1 requester, 2 song id of the song playing"},
    {n::kSystemRandom, D::to_client, S::fields, 2, true, true, "1 \"系统随机\", 2 song id"},
    {n::kSongStarted, D::to_client, S::fields, 2, true, true, "1 requester, 2 song id"},
    {n::kSongComment, D::to_client, S::fields, 3, true, true,
     "1 avatar URL, 2 nickname, 3 content of the first hot comment"},
    {n::kFloorComment, D::to_client, S::fields, 3, true, true,
     "1 avatar URL, 2 nickname, 3 content of the first reply"},
    {n::kPlayPosition, D::to_client, S::whole_text, 0, true, true,
     "byte position of the server's stream"},
    {n::kPlayPositionMoved, D::to_client, S::whole_text, 0, true, true,
     "byte position after the operator's seek"},
    {n::kPauseSong, D::to_client, S::whole_text, 0, true, true, "\"当前歌曲已暂停播放\""},
    {n::kResumeSong, D::to_client, S::whole_text, 0, true, true, "\"当前歌曲已继续播放\""},
    {n::kLoginState, D::to_client, S::fields, 2, true, true,
     "1 \"未登录\" or \"已登录\", 2 vipType"},
    {n::kWhoJoined, D::to_client, S::whole_text, 0, true, true, "the newcomer's nickname"},
    {n::kWhoLeft, D::to_client, S::whole_text, 0, false, true, "a nickname"},
    {n::kLyricLine, D::to_client, S::whole_text, 0, true, true, "the current lyric line"},
    {n::kRequestsForbidden, D::to_client, S::zero_byte, 0, true, true, ""},
    {n::kRequestsAllowed, D::to_client, S::zero_byte, 0, true, true, ""},
    {n::kUninstall, D::to_client, S::zero_byte, 0, true, true, ""},
    {n::kSkipNotice, D::to_client, S::whole_text, 0, true, true,
     "\"当前歌曲已被 \" + name + \" 切掉了\""},
    {n::kSkipAllowed, D::to_client, S::zero_byte, 0, true, true, ""},
    {n::kSkipForbidden, D::to_client, S::zero_byte, 0, true, true, ""},
    {n::kSkipButtonShown, D::to_client, S::whole_text, 0, true, true, "\"真\" or \"假\""},
    {n::kRequestInterval, D::to_client, S::whole_text, 0, true, true,
     "request interval in seconds"},
    {n::kFewRequestsLeft, D::to_client, S::whole_text, 0, true, true, "the notice text"},
    {n::kSongProgress, D::to_client, S::whole_text, 0, true, true,
     "position / (length / 578) as a decimal number"},
    {n::kChatTimeRelay, D::to_client, S::whole_text, 0, true, true, "the relayed 聊天时间 payload"},
    {n::kSongTime, D::to_client, S::whole_text, 0, true, true,
     "\"mm:ss | mm:ss\", current and total time"},
    {n::kOnlineUsers, D::to_client, S::online_users, 0, true, true, ""},
    {n::kRequestList, D::to_client, S::request_list, 0, true, true, ""},
    {n::kRequestListEmpty, D::to_client, S::empty, 0, true, true, ""},
    {n::kGroupNameAndCount, D::to_client, S::fields, 2, true, true,
     "1 group name, 2 number of user rows"},
    {n::kReceivedText, D::to_client, S::fields, 3, true, true, "the relayed 发送信息 payload"},
    {n::kReceivedPicture, D::to_client, S::fields, 3, true, true, "the relayed 发送图片 payload"},
    {n::kReceivedAnimatedEmoticon, D::to_client, S::fields, 3, true, true,
     "the relayed 发送动态表情 payload"},
    {n::kReceivedEmoticon, D::to_client, S::fields, 3, true, false, "the relayed 发送表情 payload"},
    {n::kOnlineCount, D::to_client, S::whole_text, 0, true, false, "the server's connection count"},
}};

}  // namespace link_catalogue_detail

// The whole catalogue, client-to-server messages first. Known while compiling, so that what a
// program declares about a message can be held to it then.
constexpr std::span<const LinkMessageKind> link_message_kinds() {
    return link_catalogue_detail::kLinkMessageKinds;
}

// Where the entry of that name for that direction stands in link_message_kinds(); the
// catalogue's size when there is none. (A position rather than a pointer, for the compiler's
// sake: one built with the undefined-behaviour checks cannot compare a pointer with null
// while compiling.)
constexpr std::size_t link_message_kind_index(std::string_view name, LinkDirection direction) {
    const std::span<const LinkMessageKind> kinds = link_message_kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i].name == name && kinds[i].direction == direction) return i;
    }
    return kinds.size();
}

// The entry of that name for that direction; null when there is none.
constexpr const LinkMessageKind* find_link_message_kind(std::string_view name,
                                                        LinkDirection direction) {
    const std::size_t i = link_message_kind_index(name, direction);
    return i < link_message_kinds().size() ? &link_message_kinds()[i] : nullptr;
}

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
