/*
 * Builds and takes apart the payloads of link messages, bounding how far any split may go. Payload
 * bytes are cut at their first zero byte and converted from GBK to UTF-8 before splitting. Field
 * payloads are counted on their GBK bytes first, with the GBK form of the separator, so an
 * oversized payload is refused before its text is converted or split. The request list and online
 * user list builders write rows newest first, and their parsers restore the order the caller
 * gives.
 */
#include "toolkit/link/link_catalogue.h"

#include <algorithm>

#include "base/text/text_encoding.h"
#include "toolkit/link/link_message.h"

namespace quarvel {

namespace {

// Written and read as raw bytes with no GBK conversion, so the request list payload keeps whatever
// encoding its row texts have.
constexpr std::string_view kRecordSeparator{"\x06\x06\x06\x06\x06\x06", 6};
constexpr std::string_view kRequesterSeparator{"\x07\x07\x07\x07\x07\x07\x07", 7};
// Matched only after the payload is converted to UTF-8, since the builder converts the whole text,
// brackets included.
constexpr std::string_view kOnlineOpen = "在线用户（";
// kLinkFieldSeparator in GBK.
constexpr std::string_view kGbkFieldSeparator = "\x67\xA1\xBE\x2A\xA1\xBF\x63";
constexpr std::string_view kOnlineClose = "）";

// With no zero byte, find gives npos and substr keeps the whole view.
std::string_view before_zero_byte(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

// Example with separator ",": "a,,b," finds three separators and ends with start at 5, equal to
// the size, so it counts 3, matching the pieces "a", "" and "b" that split_link_text makes.
std::size_t count_link_pieces(std::string_view text, std::string_view separator,
                              std::size_t limit) {
    if (text.empty()) return 0;
    // An empty separator would match at every position; the whole text counts as one piece.
    if (separator.empty()) return 1;
    std::size_t separators = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        // Each separator ends one piece; the count can only grow from here.
        if (++separators > limit) return limit + 1;
        start = at + separator.size();
    }
    // The piece after the last separator counts only when it holds something.
    const std::size_t pieces = separators + (start < text.size() ? 1 : 0);
    // Clamped so a caller comparing against limit sees one value for any overflow.
    return pieces > limit ? limit + 1 : pieces;
}

std::vector<std::string> split_link_text(std::string_view text, std::string_view separator,
                                         std::size_t max_pieces) {
    std::vector<std::string> pieces;
    // A bounded split counts first, so a flood of separators is refused before any piece is made.
    if (max_pieces != SIZE_MAX && count_link_pieces(text, separator, max_pieces) > max_pieces)
        return pieces;
    if (text.empty()) return pieces;
    // Same as the count: without this, find of an empty separator never advances and the loop
    // would not end.
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // A trailing separator leaves start at the end, so no empty last piece is added.
            if (start < text.size()) pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

std::size_t count_link_payload_fields(std::string_view payload, std::size_t limit) {
    // Counted on the raw GBK bytes, before any conversion.
    return count_link_pieces(before_zero_byte(payload), kGbkFieldSeparator, limit);
}

std::vector<std::string> link_payload_fields(std::string_view payload) {
    // A flood of separators is refused before its text is made; what passes holds no more
    // fields as text than it did as bytes, so the text is split without counting again.
    if (count_link_payload_fields(payload, kLinkFieldsMax) > kLinkFieldsMax) return {};
    // The text is UTF-8 by now, so the UTF-8 form of the separator is used.
    return split_link_text(link_payload_text(payload), kLinkFieldSeparator);
}

std::optional<std::vector<std::string>> link_payload_fields(std::string_view payload,
                                                            std::size_t count) {
    std::vector<std::string> fields = link_payload_fields(payload);
    if (fields.size() != count) return std::nullopt;
    return fields;
}

Bytes link_text_payload(std::string_view text) {
    return utf8_to_gbk(text);
}

std::string link_payload_text(std::string_view payload) {
    return gbk_to_utf8(before_zero_byte(payload));
}

Bytes link_fields_payload(std::initializer_list<std::string_view> fields) {
    std::string joined;
    bool first = true;
    for (std::string_view field : fields) {
        if (!first) joined.append(kLinkFieldSeparator);
        joined.append(field);
        first = false;
    }
    return utf8_to_gbk(joined);
}

Bytes build_link_fields_message(std::string_view name,
                                std::initializer_list<std::string_view> fields) {
    return build_link_message(name, link_fields_payload(fields));
}

Bytes build_request_list_payload(std::span<const RequestListRow> rows) {
    Bytes payload;
    // Walks the rows backwards so the payload lists the newest row first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        payload.append(it->song_name).append(kRequesterSeparator);
        payload.append(it->requester).append(kRecordSeparator);
    }
    return payload;
}

std::vector<RequestListRow> parse_request_list_payload(std::string_view payload) {
    std::vector<RequestListRow> rows;
    // Drops the trailing record separator, so the split does not see an empty last record; a
    // payload shorter than it gives no rows.
    if (payload.size() < kRecordSeparator.size()) return rows;
    payload.remove_suffix(kRecordSeparator.size());
    for (const std::string& record : split_link_text(payload, kRecordSeparator)) {
        std::vector<std::string> parts = split_link_text(record, kRequesterSeparator);
        RequestListRow row;
        if (!parts.empty()) row.song_name = std::move(parts[0]);
        if (parts.size() > 1) row.requester = std::move(parts[1]);
        rows.push_back(std::move(row));
    }
    // The payload lists the newest row first, so reversing restores queue order.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

Bytes build_online_user_list_payload(std::span<const std::string> nicknames) {
    std::string text(kOnlineOpen);
    // Each nickname is followed by "|", so the parser's split drops the empty piece after the last
    // one.
    for (auto it = nicknames.rbegin(); it != nicknames.rend(); ++it) text.append(*it).append("|");
    text.append(kOnlineClose);
    return utf8_to_gbk(text);
}

std::vector<std::string> parse_online_user_list_payload(std::string_view payload) {
    const std::string text = link_payload_text(payload);
    const std::size_t open = text.find(kOnlineOpen);
    if (open == std::string::npos) return {};
    const std::size_t start = open + kOnlineOpen.size();
    // Searched from after the opening text, so the closing bracket is never taken from before the
    // list.
    const std::size_t close = text.find(kOnlineClose, start);
    if (close == std::string::npos) return {};
    return split_link_text(std::string_view(text).substr(start, close - start), "|");
}

}  // namespace quarvel
