// The message catalogue: which names exist in which direction, and the
// payload builders and parsers both programs share.
#include "toolkit/link/link_catalogue.h"

#include <gtest/gtest.h>

#include <set>

#include "base/text/text_encoding.h"
#include "tests/fakes/repeated_text.h"
#include "toolkit/link/link_message.h"

namespace quarvel {
namespace {

// Every catalogue entry must have a name no other entry has, a name that encodes to non-empty GBK,
// and a lookup by its own name and direction that returns that very entry, compared by address
// rather than by value.
TEST(LinkCatalogue, NamesAreUniqueAndFoundByDirection) {
    std::set<std::string_view> names;
    for (const LinkMessageKind& kind : link_message_kinds()) {
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        EXPECT_FALSE(utf8_to_gbk(kind.name).empty()) << kind.name;
        EXPECT_EQ(find_link_message_kind(kind.name, kind.direction), &kind);
    }
    // Direction is part of the lookup key: user join is listed only toward the server, so asking
    // for it toward the client finds nothing.
    EXPECT_EQ(find_link_message_kind(link_name::kUserJoin, LinkDirection::to_client), nullptr);
    EXPECT_EQ(find_link_message_kind("不存在", LinkDirection::to_server), nullptr);
    const LinkMessageKind* join =
        find_link_message_kind(link_name::kUserJoin, LinkDirection::to_server);
    ASSERT_NE(join, nullptr);
    // A join is read as separated fields, and the catalogue counts two of them.
    EXPECT_EQ(join->shape, LinkPayloadShape::fields);
    EXPECT_EQ(join->field_count, 2);
    EXPECT_EQ(find_link_message_kind(link_name::kUninstall, LinkDirection::to_client)->shape,
              LinkPayloadShape::zero_byte);
}

TEST(LinkCatalogue, SeparatorIsSevenGbkBytes) {
    // The separator is held as UTF-8 text and must come out as exactly these seven bytes once
    // GBK-encoded, since peers split on the bytes.
    EXPECT_EQ(utf8_to_gbk(kLinkFieldSeparator), "\x67\xa1\xbe\x2a\xa1\xbf\x63");
    // A zero-byte message still carries one byte, a single NUL, not an empty payload.
    EXPECT_EQ(kLinkZeroBytePayload.size(), 1u);
    EXPECT_EQ(kLinkZeroBytePayload[0], '\0');
}

// Each case must give the same result from split_link_text and count_link_pieces. Traced: s + s
// gives a leading empty piece and an inner empty piece, while the empty piece after the last
// separator is dropped, so the result is {"", ""}.
TEST(LinkCatalogue, SplitKeepsLeadingAndInnerEmptyPiecesAndDropsATrailingOne) {
    const std::string s(kLinkFieldSeparator);
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a" + s + "b", {"a", "b"}},
        {s + "b", {"", "b"}},
        {"a" + s, {"a"}},
        {"a" + s + s + "c", {"a", "", "c"}},
        {"a" + s + s, {"a", ""}},
        {s + s, {"", ""}},  // three empty comment fields come out as two
        {s, {""}},
    };
    // Count and split are checked against the same expected pieces, so the two functions cannot
    // disagree on any case.
    for (const Case& c : cases) {
        EXPECT_EQ(split_link_text(c.text, kLinkFieldSeparator), c.pieces) << c.text;
        EXPECT_EQ(count_link_pieces(c.text, kLinkFieldSeparator), c.pieces.size()) << c.text;
    }
}

// fields(n) builds n one-letter fields joined by the separator. separators(n) builds n bare
// separators, which gives n pieces, the trailing empty one being dropped. Counting stops at the
// bound plus one, and over the bound link_payload_fields gives no fields at all rather than a
// cut-down list.
TEST(LinkCatalogue, APayloadOfMoreFieldsThanTheBoundGivesNoneAndIsCountedNoFurther) {
    const std::string s(kLinkFieldSeparator);
    auto fields = [&](std::size_t n) {
        std::string text = "f";
        text.append(testing::repeated(s + "f", n - 1));
        return text;
    };
    // n separators and nothing else: n empty fields (the trailing one is dropped).
    auto separators = [&](std::size_t n) { return testing::repeated(s, n); };
    struct Case {
        const char* what;
        std::string text;
        std::size_t count;  // as counted up to the bound
        std::size_t fields;
    } cases[] = {
        {"three fields", fields(3), 3, 3},
        {"exactly the bound", fields(kLinkFieldsMax), kLinkFieldsMax, kLinkFieldsMax},
        {"the bound and a trailing separator", fields(kLinkFieldsMax) + s, kLinkFieldsMax,
         kLinkFieldsMax},
        {"one over the bound", fields(kLinkFieldsMax + 1), kLinkFieldsMax + 1, 0},
        {"separators alone, one more than the bound", separators(kLinkFieldsMax + 1),
         kLinkFieldsMax + 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count_link_pieces(c.text, kLinkFieldSeparator, kLinkFieldsMax), c.count)
            << c.what;
        // link_payload_fields takes GBK bytes, so the UTF-8 test text is encoded first.
        EXPECT_EQ(link_payload_fields(utf8_to_gbk(c.text)).size(), c.fields) << c.what;
    }
    // Two million separators: counted up to the bound and no further, no piece made.
    const std::string flood = testing::repeated(s, 2000000);
    // With two million separators the count is bound plus one, not two million: counting stops as
    // soon as the bound is passed, and the bounded split builds no pieces.
    EXPECT_EQ(count_link_pieces(flood, kLinkFieldSeparator, kLinkFieldsMax), kLinkFieldsMax + 1);
    EXPECT_TRUE(split_link_text(flood, kLinkFieldSeparator, kLinkFieldsMax).empty());
    EXPECT_TRUE(link_payload_fields(utf8_to_gbk(flood)).empty());
    // The byte-level count obeys the same bound as the text-level one.
    EXPECT_EQ(count_link_payload_fields(utf8_to_gbk(flood), kLinkFieldsMax), kLinkFieldsMax + 1);
}

TEST(LinkCatalogue, FieldsCountedOnTheBytesAreNeverFewerThanTheTextHolds) {
    const Bytes gbk_separator = utf8_to_gbk(kLinkFieldSeparator);
    // 0x81 0x67 is one character whose second byte is the separator's first: the bytes hold
    // a separator the text does not.
    const Bytes inside = "a\x81" + gbk_separator + "b";
    // Decoded as GBK the text has no separator, so it holds one field, yet the count on raw bytes
    // finds two. The byte count can overstate the number of fields but never understate it.
    EXPECT_EQ(link_payload_fields(inside).size(), 1u);
    EXPECT_EQ(count_link_payload_fields(inside, kLinkFieldsMax), 2u);
    // For ordinary fields the two counts agree.
    const Bytes plain = link_fields_payload({"小明", "127.0.0.1", "x"});
    EXPECT_EQ(count_link_payload_fields(plain, kLinkFieldsMax), 3u);
    // Up to the first zero byte, as the text.
    EXPECT_EQ(count_link_payload_fields(plain + Bytes(1, '\0') + gbk_separator, kLinkFieldsMax),
              3u);
}

TEST(LinkCatalogue, PayloadFieldsComeFromGbkTextUpToTheFirstZeroByte) {
    // The five bytes starting with a NUL are cut off before decoding, so "tail" never appears as a
    // field.
    const Bytes payload = link_fields_payload({"小明", "127.0.0.1"}) + Bytes("\0tail", 5);
    EXPECT_EQ(link_payload_fields(payload), (std::vector<std::string>{"小明", "127.0.0.1"}));
    // The count argument makes the result all or nothing: fields are returned only when exactly
    // that many are present.
    EXPECT_TRUE(link_payload_fields(payload, 2).has_value());
    EXPECT_FALSE(link_payload_fields(payload, 3).has_value());
}

TEST(LinkCatalogue, TrailingEmptyFieldFailsTheFieldCount) {
    // A chat message with empty text arrives with two fields and is dropped.
    const Bytes payload = link_fields_payload({"http://a/b.png", "小红", ""});
    // The empty last field is the dropped trailing piece, so only two fields remain and the
    // three-field request fails.
    EXPECT_FALSE(link_payload_fields(payload, 3).has_value());
    EXPECT_EQ(link_payload_fields(payload).size(), 2u);
}

TEST(LinkCatalogue, NicknameHoldingTheSeparatorAddsAField) {
    const std::string nickname = "坏" + std::string(kLinkFieldSeparator) + "名";
    // Field values are not escaped: a separator inside the nickname splits it, so two values
    // arrive as three fields.
    EXPECT_EQ(link_payload_fields(link_fields_payload({nickname, "10.0.0.2"})).size(), 3u);
}

TEST(LinkCatalogue, FieldsMessageSplitsBackIntoNameAndFields) {
    std::string name;
    Bytes payload;
    split_link_message(build_link_fields_message(link_name::kRequestSong, {"小明", "347230"}), name,
                       payload);
    EXPECT_EQ(name, link_name::kRequestSong);
    // The payload is the GBK bytes of both fields joined by the separator bytes shown earlier. The
    // message name is split off and returned separately.
    EXPECT_EQ(payload,
              "\xd0\xa1\xc3\xf7\x67\xa1\xbe\x2a\xa1\xbf\x63"
              "347230");
    // A whole-text payload round-trips unchanged through its builder and parser.
    EXPECT_EQ(link_payload_text(link_text_payload("当前歌曲已暂停播放")), "当前歌曲已暂停播放");
}

TEST(LinkCatalogue, RequestListListsTheNewestRequestFirstInUtf8) {
    const RequestListRow rows[] = {{"晴天", "a"}, {"夜曲", "b"}};
    const Bytes payload = build_request_list_payload(rows);
    const Bytes sep7(7, '\x07');
    const Bytes sep6(6, '\x06');
    // Rows come out newest first, the reverse of the array. Each row is its song, seven 0x07
    // bytes, its requester, then six 0x06 bytes, all in UTF-8 rather than GBK.
    EXPECT_EQ(payload, "夜曲" + sep7 + "b" + sep6 + "晴天" + sep7 + "a" + sep6);
    // Parsing reverses the order again and gives back the rows exactly as they were passed in.
    EXPECT_EQ(parse_request_list_payload(payload), (std::vector<RequestListRow>(rows, rows + 2)));
}

TEST(LinkCatalogue, RequestListParsingSurvivesOddRecords) {
    const Bytes sep7(7, '\x07');
    const Bytes sep6(6, '\x06');
    struct Case {
        const char* what;
        Bytes payload;
        std::vector<RequestListRow> rows;
    } cases[] = {
        {"empty", "", {}},
        {"separator only", sep6, {}},
        {"requester empty", "歌" + sep7 + sep6, {{"歌", ""}}},
        {"no requester separator", "歌" + sep6, {{"歌", ""}}},
        {"three in order",
         "c" + sep7 + "3" + sep6 + "b" + sep7 + "2" + sep6 + "a" + sep7 + "1" + sep6,
         {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"last six bytes are dropped unread", "ab" + sep7 + "c" + "123456", {{"ab", "c"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_request_list_payload(c.payload), c.rows) << c.what;
}

TEST(LinkCatalogue, OnlineUserListRoundTripsInPayloadOrder) {
    const std::vector<std::string> users = {"a", "小明", "b"};
    const Bytes payload = build_online_user_list_payload(users);
    // The names are written in reverse order, each followed by '|', inside a fixed prefix and a
    // full-width closing parenthesis, and the result is GBK-encoded.
    EXPECT_EQ(gbk_to_utf8(payload), "在线用户（b|小明|a|）");
    // The parser keeps payload order, so a list round-trips only up to reversal.
    EXPECT_EQ(parse_online_user_list_payload(payload),
              (std::vector<std::string>{"b", "小明", "a"}));
    // An empty list still builds a framed payload that parses back to nobody.
    EXPECT_EQ(parse_online_user_list_payload(build_online_user_list_payload({})),
              std::vector<std::string>{});
}

TEST(LinkCatalogue, OnlineUserListWithoutItsFrameGivesNobody) {
    // Both the opening frame and its closing parenthesis must be present, or no names are
    // returned.
    EXPECT_TRUE(parse_online_user_list_payload(utf8_to_gbk("a|b|）")).empty());
    EXPECT_TRUE(parse_online_user_list_payload(utf8_to_gbk("在线用户（a|b|")).empty());
    // Bytes before and after the frame are ignored.
    EXPECT_EQ(parse_online_user_list_payload(utf8_to_gbk("xx在线用户（a|b|）yy")),
              (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quarvel
