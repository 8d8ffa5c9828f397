// The dispatch loop both programs run: which row a message reaches, and what the catalogue and
// a row's gate let through to its handler.
#include "toolkit/link/link_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes/wire_bytes.h"

namespace quarvel {
namespace {

namespace n = link_name;
using Texts = std::vector<std::string>;

// A receiver that notes every message its handlers get.
struct Receiver {
    struct Got {
        std::string handler;
        std::string name;
        Texts fields;
        bool counted;
    };
    void counted_row(const ReceivedLinkMessage& m) {
        got.push_back({"counted", m.name, m.fields, m.counted});
    }
    void open_row(const ReceivedLinkMessage& m) {
        got.push_back({"open", m.name, m.fields, m.counted});
    }
    void relay_row(const ReceivedLinkMessage& m) {
        got.push_back({"relay", m.name, m.fields, m.counted});
    }
    std::vector<Got> got;
};

using Table = LinkDispatchTable<Receiver>;

Table server_side(LinkOverlongFields overlong) {
    using R = Receiver;
    return Table(LinkDirection::to_server, overlong,
                 {
                     {n::kRequestSong, &R::counted_row, {.needs_count = true, .needs_join = true}},
                     {n::kSendText, &R::open_row, {.needs_join = true}},
                     {n::kSendPicture, &R::relay_row, {.needs_join = true, .reads_fields = false}},
                     {n::kNameChange, &R::open_row, {}},
                 });
}

ReceivedLinkMessage message(std::string_view name, Bytes payload) {
    ReceivedLinkMessage m;
    m.name = std::string(name);
    m.payload = std::move(payload);
    return m;
}

TEST(LinkDispatch, AMessageReachesTheRowOfItsNameAndNoRowDropsIt) {
    const Table table = server_side(LinkOverlongFields::dropped);
    Receiver r;
    ReceivedLinkMessage known = message(n::kNameChange, link_text_payload("新名字"));
    EXPECT_TRUE(table.dispatch(r, known));
    ReceivedLinkMessage unknown = message("某个未知消息", link_text_payload("x"));
    EXPECT_FALSE(table.dispatch(r, unknown));
    // Known to the catalogue, but this receiver has no row for it.
    ReceivedLinkMessage unread = message(n::kChatTime, link_text_payload("600"));
    EXPECT_FALSE(table.dispatch(r, unread));
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].handler, "open");
    // A whole-text payload makes no fields, whatever it holds.
    EXPECT_TRUE(r.got[0].fields.empty());
    EXPECT_EQ(table.find(n::kChatTime), nullptr);
    EXPECT_EQ(table.find(n::kSendText)->name, n::kSendText);
}

TEST(LinkDispatch, TheFieldCountIsTheCataloguesAndOnlyACountedRowDropsAnother) {
    const Table table = server_side(LinkOverlongFields::dropped);
    // 点播歌曲 has two fields and 发送信息 three in the catalogue.
    struct Case {
        std::string_view name;
        int count;
        bool reaches;
        bool counted;
    };
    const Case cases[] = {
        {n::kRequestSong, 2, true, true},   {n::kRequestSong, 1, false, false},
        {n::kRequestSong, 3, false, false}, {n::kRequestSong, 0, false, false},
        {n::kSendText, 3, true, true},      {n::kSendText, 2, true, false},
        {n::kSendText, 4, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.count));
        Receiver r;
        ReceivedLinkMessage m = message(c.name, testing::numbered_fields_payload(c.count));
        EXPECT_EQ(table.dispatch(r, m), c.reaches);
        ASSERT_EQ(r.got.size(), c.reaches ? 1u : 0u);
        if (!c.reaches) continue;
        EXPECT_EQ(r.got[0].fields.size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(r.got[0].counted, c.counted);
    }
}

TEST(LinkDispatch, ARelayRowGetsThePayloadWithoutItsFieldsMade) {
    const Table table = server_side(LinkOverlongFields::dropped);
    Receiver r;
    ReceivedLinkMessage m = message(n::kSendPicture, link_fields_payload({"u", "x", "QUJD"}));
    EXPECT_TRUE(table.dispatch(r, m));
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].handler, "relay");
    EXPECT_TRUE(r.got[0].fields.empty());
    EXPECT_FALSE(r.got[0].counted);
}

TEST(LinkDispatch, MoreFieldsThanAnyMessageHasAreDroppedOrLeftToTheRowAsTheTableSays) {
    const Bytes overlong = testing::numbered_fields_payload(static_cast<int>(kLinkFieldsMax) + 1);
    for (std::string_view name : {n::kSendText, n::kSendPicture}) {
        SCOPED_TRACE(std::string(name));
        Receiver dropping;
        ReceivedLinkMessage m = message(name, overlong);
        EXPECT_FALSE(server_side(LinkOverlongFields::dropped).dispatch(dropping, m));
        EXPECT_TRUE(dropping.got.empty());

        Receiver keeping;
        ReceivedLinkMessage again = message(name, overlong);
        EXPECT_TRUE(server_side(LinkOverlongFields::left_to_the_row).dispatch(keeping, again));
        ASSERT_EQ(keeping.got.size(), 1u);
        EXPECT_TRUE(keeping.got[0].fields.empty()) << "no fields are made of such a payload";
        EXPECT_FALSE(keeping.got[0].counted);
    }
}

TEST(LinkDispatch, OnlyARowThatNeedsAJoinAsksWhetherTheSenderJoined) {
    const Table table = server_side(LinkOverlongFields::dropped);
    int asked = 0;
    const auto stranger = [&asked] {
        ++asked;
        return false;
    };
    const auto admit_all = [](const Table::Route&, const ReceivedLinkMessage&) { return true; };
    Receiver r;
    ReceivedLinkMessage rename = message(n::kNameChange, link_text_payload("x"));
    EXPECT_TRUE(table.dispatch(r, rename, stranger, admit_all));
    EXPECT_EQ(asked, 0);
    ReceivedLinkMessage chat = message(n::kSendText, link_fields_payload({"u", "x", "hi"}));
    EXPECT_FALSE(table.dispatch(r, chat, stranger, admit_all));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(chat.fields.empty()) << "a stranger's fields are never made";
    EXPECT_EQ(r.got.size(), 1u);
}

TEST(LinkDispatch, TheLastWordComesOnceTheFieldsAreMadeAndMayDropTheMessage) {
    const Table table = server_side(LinkOverlongFields::dropped);
    const auto joined = [] { return true; };
    Texts seen;
    const auto short_texts_only = [&seen](const Table::Route& route, const ReceivedLinkMessage& m) {
        seen.push_back(std::string(route.name) + ":" + std::to_string(m.fields.size()));
        return m.fields.empty() || m.fields.back().size() <= 2;
    };
    Receiver r;
    ReceivedLinkMessage fits = message(n::kSendText, link_fields_payload({"u", "x", "hi"}));
    EXPECT_TRUE(table.dispatch(r, fits, joined, short_texts_only));
    ReceivedLinkMessage too_long =
        message(n::kSendText, link_fields_payload({"u", "x", "much too long"}));
    EXPECT_FALSE(table.dispatch(r, too_long, joined, short_texts_only));
    // A counted row's gate comes first: a wrong count never reaches the last word.
    ReceivedLinkMessage wrong = message(n::kRequestSong, link_text_payload("x"));
    EXPECT_FALSE(table.dispatch(r, wrong, joined, short_texts_only));
    EXPECT_EQ(seen, (Texts{std::string(n::kSendText) + ":3", std::string(n::kSendText) + ":3"}));
    EXPECT_EQ(r.got.size(), 1u);
}

}  // namespace
}  // namespace quarvel
