// The dispatch loop both programs run: which row a message reaches, and what the catalogue and
// a row's handler let through to it.
#include "toolkit/link/link_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/fakes/wire_bytes.h"

namespace quarvel {
namespace {

namespace n = link_name;
using Texts = std::vector<std::string>;

// A receiver that notes every message its handlers get, and the fields each got by name.
struct Receiver {
    struct Got {
        std::string handler;
        std::string name;
        Texts fields;  // the named fields in payload order; none when not counted
        bool counted;
        std::string first;  // the first text of a message of another count
    };
    void request(const ReceivedLinkMessage& m, const RequestSongFields& f) {
        got.push_back({"counted", m.name, {f.requester, f.song_id}, true, {}});
    }
    void text(const ReceivedLinkMessage& m, const LinkFieldsAnyCount<SendTextFields>& f) {
        Got g{"any count", m.name, {}, f.counted.has_value(), {}};
        if (f.counted) g.fields = {f.counted->avatar_url, f.counted->nickname, f.counted->content};
        if (f.first_of_other_count) g.first = *f.first_of_other_count;
        got.push_back(g);
    }
    void relay(const ReceivedLinkMessage& m) { got.push_back({"relay", m.name, {}, false, {}}); }
    void whole_text(const ReceivedLinkMessage& m) {
        got.push_back({"whole text", m.name, {}, false, {}});
    }
    std::vector<Got> got;
};

using Table = LinkDispatchTable<LinkDirection::to_server, Receiver>;

Table server_side(LinkOverlongFields overlong) {
    using R = Receiver;
    return Table(overlong, {
                               Table::row<&R::request>(n::kRequestSong, LinkSender::joined),
                               Table::row<&R::text>(n::kSendText, LinkSender::joined),
                               Table::row<&R::relay>(n::kSendPicture, LinkSender::joined),
                               Table::row<&R::whole_text>(n::kNameChange),
                           });
}

ReceivedLinkMessage message(std::string_view name, Bytes payload) {
    ReceivedLinkMessage m;
    m.name = std::string(name);
    m.payload = std::move(payload);
    return m;
}

// "f1", "f2"... as numbered_fields_payload makes them.
Texts numbered(int count) {
    Texts out;
    for (int i = 1; i <= count; ++i) out.push_back("f" + std::to_string(i));
    return out;
}

// The fields the admission saw, per message.
struct Admissions {
    std::vector<Texts> seen;
    auto admit_all() {
        return [this](const Table::Route&, const ReceivedLinkMessage&, const Texts& texts) {
            seen.push_back(texts);
            return true;
        };
    }
};

const auto kJoined = [] { return true; };

// What the compiler holds a message's fields to: a shape of as many texts as the catalogue
// counts, of a message made of fields, travelling the way the catalogue says.
static_assert(LinkFields<UserJoinFields>);
static_assert(!LinkFields<LinkMessageFields<n::kUserJoin, LinkDirection::to_server, LinkCardShape>>,
              "three fields where the catalogue counts two");
static_assert(!LinkFields<LinkMessageFields<n::kUserJoin, LinkDirection::to_client, LinkJoinShape>>,
              "no such message travels to the client");
static_assert(
    !LinkFields<LinkMessageFields<n::kNameChange, LinkDirection::to_server, LinkJoinShape>>,
    "a whole-text message has no fields");

template <class... F>
Texts names_of(LinkFieldsList<F...>) {
    return {std::string(F::name)...};
}

TEST(LinkFields, EveryMessageMadeOfFieldsHasItsNamedFieldsOnce) {
    Texts catalogue;
    for (const LinkMessageKind& kind : link_message_kinds()) {
        if (kind.shape == LinkPayloadShape::fields) catalogue.push_back(std::string(kind.name));
    }
    Texts declared = names_of(AllLinkMessageFields{});
    std::sort(catalogue.begin(), catalogue.end());
    std::sort(declared.begin(), declared.end());
    EXPECT_EQ(declared, catalogue);
}

TEST(LinkDispatch, AMessageReachesTheRowOfItsNameAndNoRowDropsIt) {
    const Table table = server_side(LinkOverlongFields::dropped);
    Receiver r;
    Admissions admissions;
    EXPECT_TRUE(table.dispatch(r, message(n::kNameChange, link_text_payload("新名字")), kJoined,
                               admissions.admit_all()));
    EXPECT_FALSE(table.dispatch(r, message("某个未知消息", link_text_payload("x"))));
    // Known to the catalogue, but this receiver has no row for it.
    EXPECT_FALSE(table.dispatch(r, message(n::kChatTime, link_text_payload("600"))));
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].handler, "whole text");
    // A whole-text payload makes no fields, whatever it holds.
    EXPECT_EQ(admissions.seen, std::vector<Texts>{Texts{}});
    EXPECT_EQ(table.find(n::kChatTime), nullptr);
    EXPECT_EQ(table.find(n::kSendText)->name, n::kSendText);
}

TEST(LinkDispatch, TheFieldCountIsTheCataloguesAndAMiscountedMessageNeverReachesACountedHandler) {
    const Table table = server_side(LinkOverlongFields::dropped);
    // 点播歌曲 has two fields and 发送信息 three in the catalogue; the handler of 点播歌曲 takes
    // them counted, that of 发送信息 takes the message at any count.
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
        {n::kSendText, 4, true, false},     {n::kSendText, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " with " + std::to_string(c.count));
        Receiver r;
        Admissions admissions;
        EXPECT_EQ(table.dispatch(r, message(c.name, testing::numbered_fields_payload(c.count)),
                                 kJoined, admissions.admit_all()),
                  c.reaches);
        ASSERT_EQ(r.got.size(), c.reaches ? 1u : 0u);
        if (!c.reaches) continue;
        // The admission sees every text; the handler the named fields only when counted.
        EXPECT_EQ(admissions.seen, std::vector<Texts>{numbered(c.count)});
        EXPECT_EQ(r.got[0].counted, c.counted);
        EXPECT_EQ(r.got[0].fields, c.counted ? numbered(c.count) : Texts{});
        EXPECT_EQ(r.got[0].first, c.counted || c.count == 0 ? "" : "f1");
    }
}

TEST(LinkDispatch, AnyCountGivesTheFirstFieldWhateverTheCount) {
    // A join of another count still names its sender.
    for (int count = 0; count <= 4; ++count) {
        SCOPED_TRACE(count);
        Texts texts = numbered(count);
        const auto join = LinkFieldsAnyCount<UserJoinFields>::take(texts);
        EXPECT_EQ(join.counted.has_value(), count == 2);
        ASSERT_EQ(join.first() != nullptr, count > 0);
        if (count > 0) {
            EXPECT_EQ(*join.first(), "f1");
        }
        if (join.counted) {
            EXPECT_EQ(join.counted->address, "f2");
        }
    }
}

TEST(LinkDispatch, ARelayRowGetsThePayloadWithoutItsFieldsMade) {
    const Table table = server_side(LinkOverlongFields::dropped);
    Receiver r;
    Admissions admissions;
    EXPECT_TRUE(table.dispatch(r, message(n::kSendPicture, link_fields_payload({"u", "x", "QUJD"})),
                               kJoined, admissions.admit_all()));
    ASSERT_EQ(r.got.size(), 1u);
    EXPECT_EQ(r.got[0].handler, "relay");
    EXPECT_EQ(admissions.seen, std::vector<Texts>{Texts{}});
}

TEST(LinkDispatch, MoreFieldsThanAnyMessageHasAreDroppedOrLeftToTheRowAsTheTableSays) {
    const Bytes overlong = testing::numbered_fields_payload(static_cast<int>(kLinkFieldsMax) + 1);
    for (std::string_view name : {n::kSendText, n::kSendPicture}) {
        SCOPED_TRACE(std::string(name));
        Receiver dropping;
        EXPECT_FALSE(
            server_side(LinkOverlongFields::dropped).dispatch(dropping, message(name, overlong)));
        EXPECT_TRUE(dropping.got.empty());

        Receiver keeping;
        Admissions admissions;
        EXPECT_TRUE(
            server_side(LinkOverlongFields::left_to_the_row)
                .dispatch(keeping, message(name, overlong), kJoined, admissions.admit_all()));
        ASSERT_EQ(keeping.got.size(), 1u);
        EXPECT_EQ(admissions.seen, std::vector<Texts>{Texts{}})
            << "no fields are made of such a payload";
        EXPECT_FALSE(keeping.got[0].counted);
        EXPECT_EQ(keeping.got[0].first, "");
    }
}

TEST(LinkDispatch, OnlyARowThatNeedsAJoinAsksWhetherTheSenderJoined) {
    const Table table = server_side(LinkOverlongFields::dropped);
    int asked = 0;
    const auto stranger = [&asked] {
        ++asked;
        return false;
    };
    Receiver r;
    Admissions admissions;
    EXPECT_TRUE(table.dispatch(r, message(n::kNameChange, link_text_payload("x")), stranger,
                               admissions.admit_all()));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(table.dispatch(r, message(n::kSendText, link_fields_payload({"u", "x", "hi"})),
                                stranger, admissions.admit_all()));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(admissions.seen.size(), 1u) << "a stranger's fields are never made";
    EXPECT_EQ(r.got.size(), 1u);
}

TEST(LinkDispatch, TheLastWordComesOnceTheFieldsAreMadeAndMayDropTheMessage) {
    const Table table = server_side(LinkOverlongFields::dropped);
    Texts seen;
    const auto short_texts_only = [&seen](const Table::Route& route, const ReceivedLinkMessage&,
                                          const Texts& texts) {
        seen.push_back(std::string(route.name) + ":" + std::to_string(texts.size()));
        return texts.empty() || texts.back().size() <= 2;
    };
    Receiver r;
    EXPECT_TRUE(table.dispatch(r, message(n::kSendText, link_fields_payload({"u", "x", "hi"})),
                               kJoined, short_texts_only));
    EXPECT_FALSE(
        table.dispatch(r, message(n::kSendText, link_fields_payload({"u", "x", "much too long"})),
                       kJoined, short_texts_only));
    // A counted row's count comes first: a wrong count never reaches the last word.
    EXPECT_FALSE(table.dispatch(r, message(n::kRequestSong, link_text_payload("x")), kJoined,
                                short_texts_only));
    EXPECT_EQ(seen, (Texts{std::string(n::kSendText) + ":3", std::string(n::kSendText) + ":3"}));
    EXPECT_EQ(r.got.size(), 1u);
}

}  // namespace
}  // namespace quarvel
