// The wire under the link messages: envelopes, chunks, message IDs, and the
// receiver that reassembles them however the bytes arrive.
#include "toolkit/link/link_framing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/fakes/wire_bytes.h"

namespace quarvel {
namespace {

using testing::chunk_header;
using testing::hex;
using testing::u32;

// Copies exactly four characters, so the argument must hold at least four.
LinkMessageId id(const char* digits) {
    LinkMessageId out;
    std::memcpy(out.digits.data(), digits, 4);
    return out;
}

// A chunk exactly as a peer would write it, right or wrong.
Bytes chunk(std::string_view id_text, std::uint32_t total, std::uint32_t index,
            std::string_view data, std::string_view magic = "EMSG") {
    // The length in the header always equals the size of the data, while total, index and magic
    // are taken as given, so tests can build headers that are consistent or broken in any of
    // those.
    return chunk_header(id_text, total, index, static_cast<std::uint32_t>(data.size()), magic) +
           Bytes(data);
}

// Keeps only the payloads, so results can be compared in arrival order without regard to IDs.
std::vector<std::string> payloads(const std::vector<LinkReceived>& received) {
    std::vector<std::string> out;
    for (const auto& r : received) out.push_back(r.payload);
    return out;
}

TEST(LinkEnvelope, HeaderTextCarriesIdAndDecimalLength) {
    const Bytes payload(57, 'p');
    const Bytes envelope = make_link_envelope(id("0006"), payload);
    // The header is the tag, then the payload length in decimal, then the closing tag: "<Msg0006>"
    // and "</Msg0006>" are 19 bytes together, plus the two digits of 57, giving 21.
    EXPECT_EQ(envelope.substr(0, 21), "<Msg0006>57</Msg0006>");
    EXPECT_EQ(envelope.substr(21), payload);
    EXPECT_EQ(make_link_envelope(id("0011"), "x"), "<Msg0011>1</Msg0011>x");
}

TEST(LinkChunk, HeaderOfASingleChunk) {
    const Bytes frames = frame_link_message(id("0006"), Bytes(9, 'p'));
    // A one-chunk message is a 20-byte chunk header followed by the envelope. The envelope is 19
    // tag bytes, the single digit of 9, and 9 payload bytes, which is 29. Its header layout,
    // checked field by field in the chunking test below, states 29 as both the total and the chunk
    // length.
    ASSERT_EQ(frames.size(), 20u + 29u);
    EXPECT_EQ(frames.substr(0, 20), hex("454d5347303030361d000000000000001d000000"));
    EXPECT_EQ(frames.substr(20), "<Msg0006>9</Msg0006>ppppppppp");
}

TEST(LinkChunk, ReceiverTakesTheHeaderBytesOfAThirtyByteEnvelope) {
    // A 21-byte envelope and 9 stray bytes behind it fill a 30-byte unit.
    const Bytes wire =
        hex("454d5347303030361e000000000000001e000000") + "<Msg0006>1</Msg0006>x" + "123456789";
    LinkReceiver r(LinkSide::server);
    std::vector<LinkReceived> received;
    // The header states 30 bytes for both the total and the chunk. The envelope inside states a
    // one-byte payload, so the nine bytes behind it yield no further message and the feed still
    // succeeds.
    ASSERT_TRUE(r.feed(wire, received));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].payload, "x");
    EXPECT_EQ(received[0].id.text(), "0006");
}

// The chunk index counts up from zero, every chunk repeats the whole envelope length as its total,
// and only the last chunk can be short. For example 20000 gives 8192 + 8192 + 3616.
TEST(LinkChunk, EnvelopesAreCutIntoChunksOfAtMost8192Bytes) {
    struct Case {
        std::size_t envelope;
        std::vector<std::size_t> chunks;
    } cases[] = {
        {8192, {8192}},
        {8193, {8192, 1}},
        {20000, {8192, 8192, 3616}},
        {25, {25}},
    };
    for (const Case& c : cases) {
        // "<Msg0007>NNNN</Msg0007>" is 19 bytes plus the digits of the payload length.
        std::size_t payload = c.envelope - 19;
        while (payload + 19 + std::to_string(payload).size() > c.envelope) --payload;
        // Removing one digit from the length can skip past the target, so the size reached is
        // checked before it is used.
        ASSERT_EQ(payload + 19 + std::to_string(payload).size(), c.envelope);
        const Bytes frames = frame_link_message(id("0007"), Bytes(payload, 'z'));
        std::size_t at = 0;
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            ASSERT_LE(at + 20, frames.size());
            EXPECT_EQ(frames.substr(at, 8), "EMSG0007");
            EXPECT_EQ(frames.substr(at + 8, 4), u32(static_cast<std::uint32_t>(c.envelope)));
            EXPECT_EQ(frames.substr(at + 12, 4), u32(static_cast<std::uint32_t>(i)));
            EXPECT_EQ(frames.substr(at + 16, 4), u32(static_cast<std::uint32_t>(c.chunks[i])));
            at += 20 + c.chunks[i];
        }
        // The chunks must cover the whole output with nothing left over.
        EXPECT_EQ(at, frames.size()) << c.envelope;
    }
}

TEST(LinkChunk, EmptyPayloadIsNeverFramed) {
    // An empty payload produces no bytes at all, not even an envelope with length 0.
    EXPECT_TRUE(frame_link_message(id("0006"), "").empty());
}

// The sequence gives 0006 through 0009, then 0005, then starts again at 0006. Each new sequence
// object begins at 0006, so the count is kept per connection.
TEST(LinkMessageIds, ServerCountsSixToNineThenFivePerConnection) {
    LinkServerIdSequence first;
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i) seen.emplace_back(first.next().text());
    EXPECT_EQ(seen,
              (std::vector<std::string>{"0006", "0007", "0008", "0009", "0005", "0006", "0007"}));
    LinkServerIdSequence later_connection;
    EXPECT_EQ(later_connection.next().text(), "0006");
}

TEST(LinkMessageIds, ClientCountsFromElevenToNineThousandNineHundredNinetyNineThenTen) {
    LinkClientIdSequence ids;
    EXPECT_EQ(ids.next().text(), "0011");
    EXPECT_EQ(ids.next().text(), "0012");
    // Counting from 0011, the ID 9999 is message 9999 − 11 + 1 = 9989. Two IDs are taken above and
    // this loop takes 9986 more, so the next call returns the 9989th.
    for (int i = 3; i <= 9988; ++i) ids.next();
    EXPECT_EQ(ids.next().text(), "9999");  // the 9989th message
    // After 9999 the count wraps to 0010, not 0011, and carries on upward from there.
    EXPECT_EQ(ids.next().text(), "0010");  // the 9990th
    EXPECT_EQ(ids.next().text(), "0011");
}

TEST(LinkMessageIds, CounterKeepsTheLastFourDigits) {
    EXPECT_EQ(LinkMessageId::from_counter(5).text(), "0005");
    // Only the last four decimal digits are kept: 123456 gives 3456, and 5 is zero-padded to 0005.
    EXPECT_EQ(LinkMessageId::from_counter(123456).text(), "3456");
}

class LinkReceiverTest : public ::testing::Test {
  protected:
    bool feed(LinkReceiver& r, std::string_view bytes) { return r.feed(bytes, received); }
    // Shared by every feed in a test, so tests that build a new receiver clear it first.
    std::vector<LinkReceived> received;
};

TEST_F(LinkReceiverTest, ReassemblesWhateverWayTheBytesAreCutIntoReads) {
    // The 30000-byte payload makes an envelope of 30024 bytes, which needs four chunks, so
    // messages are spread across chunk boundaries.
    const Bytes big(30000, 'b');
    const Bytes wire = frame_link_message(id("0006"), "first") +
                       frame_link_message(id("0007"), big) +
                       frame_link_message(id("0008"), "third");
    // The read sizes cover single bytes, an odd size, exactly one chunk header, one header plus a
    // full 8192-byte chunk, a size that ends part way through a chunk, and the whole stream at
    // once.
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, std::size_t{20}, std::size_t{8212},
                             std::size_t{10240}, wire.size()}) {
        LinkReceiver r(LinkSide::server);
        received.clear();
        for (std::size_t at = 0; at < wire.size(); at += step) {
            ASSERT_TRUE(feed(r, std::string_view(wire).substr(at, step)));
        }
        EXPECT_EQ(payloads(received), (std::vector<std::string>{"first", big, "third"})) << step;
        ASSERT_EQ(received.size(), 3u);
        EXPECT_EQ(received[1].id.text(), "0007");
        // Once the last message is delivered nothing may be left held, whatever the read size was.
        EXPECT_FALSE(r.has_incomplete_chunk());
        EXPECT_EQ(r.held_bytes(), 0u);
    }
}

TEST_F(LinkReceiverTest, NewIdOrSkippedIndexStartsANewMessage) {
    LinkReceiver r(LinkSide::server);
    // "hello world" is 11 bytes and its envelope 21 more, so the stated total of 32 is reached
    // only when both pieces of ID 0009 have arrived.
    const Bytes env = make_link_envelope(id("0009"), "hello world");  // 32 bytes
    // An incomplete message with ID 0006, then index 3 of ID 0009: the old
    // one goes, index 3 is taken as the start, and index 4 continues it.
    ASSERT_TRUE(feed(r, chunk("0006", 100, 0, "<Msg0006>80</Msg0006>")));
    // The partial 0006 message is thrown away without being delivered, and index 3 starts the new
    // message even though it is not index 0.
    ASSERT_TRUE(feed(r, chunk("0009", 32, 3, env.substr(0, 10))));
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(feed(r, chunk("0009", 32, 4, env.substr(10))));
    EXPECT_EQ(payloads(received), std::vector<std::string>{"hello world"});

    // The same ID with a gap in the indexes starts afresh too.
    received.clear();
    ASSERT_TRUE(feed(r, chunk("0005", 32, 0, env.substr(0, 10))));
    // Index 2 does not continue index 0, so it starts a new message holding only 22 of the 32
    // bytes, and nothing is delivered.
    ASSERT_TRUE(feed(r, chunk("0005", 32, 2, env.substr(10))));
    EXPECT_TRUE(received.empty());
}

TEST_F(LinkReceiverTest, ParsesSeveralEnvelopesInOneUnit) {
    LinkReceiver r(LinkSide::server);
    const Bytes unit =
        make_link_envelope(id("0006"), "one") + make_link_envelope(id("0006"), "two");
    // One unit can hold several envelopes, and they are parsed in order.
    ASSERT_TRUE(feed(r, chunk("0006", static_cast<std::uint32_t>(unit.size()), 0, unit)));
    EXPECT_EQ(payloads(received), (std::vector<std::string>{"one", "two"}));
}

// Parsing a unit stops at the first bad envelope. Earlier envelopes are still delivered, anything
// after it is lost, as "lost" shows, and feed still returns true.
TEST_F(LinkReceiverTest, InvalidEnvelopesEndTheirUnitWithoutHandingAnythingOn) {
    struct Case {
        const char* what;
        Bytes unit;
        std::vector<std::string> expected;
    } cases[] = {
        {"length with a letter", "<Msg0006>12a</Msg0006>abcdefghijkl", {}},
        {"no length digits", "<Msg0006></Msg0006>abcdefghijkl", {}},
        {"wrong opening", "<Msx0006>3</Msg0006>abc", {}},
        {"payload shorter than stated", "<Msg0006>9</Msg0006>abc", {}},
        {"no closing tag", "<Msg0006>123456789012345678", {}},
        {"length that overflows", "<Msg0006>99999999999999999999999</Msg0006>abc", {}},
        {"length over the envelope limit", "<Msg0006>16777217</Msg0006>abc", {}},
        {"too short to be an envelope", "<Msg0006>1</Msg06>", {}},
        {"good one then a bad one then a good one",
         make_link_envelope(id("0006"), "ok") + "<Msg0007>x</Msg0007>y" +
             make_link_envelope(id("0008"), "lost"),
         {"ok"}},
        {"good one then stray bytes", make_link_envelope(id("0006"), "ok") + "junk", {"ok"}},
    };
    for (const Case& c : cases) {
        LinkReceiver r(LinkSide::client);
        received.clear();
        // The receiver here is client-side, so a false return would mean the link ended. None of
        // these cases does that.
        EXPECT_TRUE(feed(r, chunk("0006", static_cast<std::uint32_t>(c.unit.size()), 0, c.unit)))
            << c.what;
        EXPECT_EQ(payloads(received), c.expected) << c.what;
    }
}

// The length is read digit by digit, so leading zeros of any count are allowed, even beyond what a
// 64-bit number could hold.
TEST_F(LinkReceiverTest, LengthMayHaveAnyNumberOfDigitsLeadingZerosToo) {
    const Bytes units[] = {
        "<Msg0006>000000003</Msg0006>abc",
        "<Msg0006>" + Bytes(40, '0') + "3</Msg0006>abc",
        "<Msg0006>0000000000000000000000000003</Msg0006>abc<Msg0007>2</Msg0007>de",
    };
    for (const Bytes& unit : units) {
        LinkReceiver r(LinkSide::server);
        received.clear();
        ASSERT_TRUE(feed(r, chunk("0006", static_cast<std::uint32_t>(unit.size()), 0, unit)));
        ASSERT_FALSE(received.empty()) << unit;
        EXPECT_EQ(received[0].payload, "abc") << unit;
    }
    // The list is cleared on each pass, so only the payloads of the last unit remain here.
    EXPECT_EQ(payloads(received), (std::vector<std::string>{"abc", "de"}));
}

// The first 50000-byte chunk states a total above the limit of 1000, so the receiver stops there.
// It keeps the unread bytes, at most four reads' worth, instead of dropping them.
TEST_F(LinkReceiverTest, ChunkAnnouncingMoreThanTheLimitWaitsUntilTheLimitIsRaised) {
    LinkReceiver r(LinkSide::server);
    r.set_message_limit(1000);
    const Bytes big(50000, 'B');
    const Bytes wire = frame_link_message(id("0011"), "join") + frame_link_message(id("0012"), big);
    // As the socket hands it over: a read at a time.
    for (std::size_t at = 0; at < 2 * kLinkReadSize; at += kLinkReadSize) {
        ASSERT_TRUE(feed(r, std::string_view(wire).substr(at, kLinkReadSize)));
    }
    EXPECT_EQ(payloads(received), std::vector<std::string>{"join"});
    EXPECT_TRUE(r.stopped_at_limit());
    EXPECT_TRUE(r.holds_partial());
    EXPECT_LE(r.held_bytes(), 4 * kLinkReadSize);

    r.set_message_limit(kLinkEnvelopeMax);
    // An empty feed after the limit is raised resumes parsing what was held back.
    ASSERT_TRUE(feed(r, ""));
    EXPECT_FALSE(r.stopped_at_limit());
    // The rest of the stream then completes the large message behind the join.
    ASSERT_TRUE(feed(r, std::string_view(wire).substr(2 * kLinkReadSize)));
    EXPECT_EQ(payloads(received), (std::vector<std::string>{"join", big}));
    EXPECT_FALSE(r.holds_partial());
}

// The count goes up when a message ends, not when the message is only part read. A caller can
// compare the count across a timer tick to see whether anything finished in between.
TEST_F(LinkReceiverTest, CountsEveryMessageEndedSoATimerCanTellANewOne) {
    LinkReceiver r(LinkSide::server);
    // A 9000-byte payload needs two chunks, so the first 100 bytes leave a message open.
    const Bytes first = frame_link_message(id("0006"), Bytes(9000, 'a'));
    const Bytes second = frame_link_message(id("0007"), "b");
    ASSERT_TRUE(feed(r, first.substr(0, 100)));
    EXPECT_TRUE(r.holds_partial());
    EXPECT_EQ(r.messages_ended(), 0u);
    ASSERT_TRUE(feed(r, first.substr(100) + second.substr(0, 10)));
    EXPECT_EQ(r.messages_ended(), 1u);
    EXPECT_TRUE(r.holds_partial());  // the second one has begun
    ASSERT_TRUE(feed(r, second.substr(10)));
    EXPECT_EQ(r.messages_ended(), 2u);
    EXPECT_FALSE(r.holds_partial());
    EXPECT_EQ(r.held_bytes(), 0u);
}

TEST_F(LinkReceiverTest, ClosingTagIsSkippedNotCompared) {
    LinkReceiver r(LinkSide::server);
    // Only the opening tag and the length are checked. The 10 bytes after the digits are skipped
    // without being read, so any closing tag is accepted.
    const Bytes unit = "<Msg0006>3</XXXXXXX>abc";
    ASSERT_TRUE(feed(r, chunk("0006", static_cast<std::uint32_t>(unit.size()), 0, unit)));
    EXPECT_EQ(payloads(received), std::vector<std::string>{"abc"});
}

TEST_F(LinkReceiverTest, ControlEnvelopesRaiseNothingOnTheServer) {
    const Bytes unit =
        make_link_envelope(id("0001"), "ctl") + make_link_envelope(id("0006"), "after");
    const Bytes wire = chunk("0001", static_cast<std::uint32_t>(unit.size()), 0, unit);
    LinkReceiver server(LinkSide::server);
    ASSERT_TRUE(feed(server, wire));
    // On the server an envelope with ID 0001 yields nothing but does not end the unit, so the
    // envelope after it is still delivered.
    EXPECT_EQ(payloads(received), std::vector<std::string>{"after"});
}

TEST_F(LinkReceiverTest, EmptyEnvelopeEndsTheLinkOnTheClientAndIsDroppedOnTheServer) {
    const Bytes unit = make_link_envelope(id("0006"), "before") + "<Msg0001>0</Msg0001>" +
                       make_link_envelope(id("0006"), "after");
    const Bytes wire = chunk("0006", static_cast<std::uint32_t>(unit.size()), 0, unit);
    LinkReceiver client(LinkSide::client);
    // A false return tells the caller to end the link, and the envelope after the empty one is
    // never delivered.
    EXPECT_FALSE(feed(client, wire));
    EXPECT_EQ(payloads(received), std::vector<std::string>{"before"});

    received.clear();
    LinkReceiver server(LinkSide::server);
    // The server also stops at the empty envelope, so "after" is lost there too, but it returns
    // true and keeps the connection.
    EXPECT_TRUE(feed(server, wire));
    EXPECT_EQ(payloads(received), std::vector<std::string>{"before"});
    // The connection reads on.
    EXPECT_TRUE(feed(server, frame_link_message(id("0007"), "next")));
    EXPECT_EQ(payloads(received), (std::vector<std::string>{"before", "next"}));
}

TEST_F(LinkReceiverTest, BrokenHeaderWhereAReadBeginsDropsTheBufferAndTheLinkStays) {
    const Bytes good = frame_link_message(id("0006"), "good");
    struct Case {
        const char* what;
        Bytes header;
    } cases[] = {
        {"wrong magic", chunk("0006", 10, 0, "0123456789", "EMSX")},
        {"chunk length 0", chunk("0006", 10, 0, "")},
        {"chunk length over 8192", chunk("0006", 9000, 0, Bytes(8193, 'x'))},
        {"total 0", chunk("0006", 0, 0, "abc")},
        {"total over the envelope limit", chunk("0006", 16 * 1024 * 1024 + 1, 0, "abc")},
        {"chunk longer than its total", chunk("0006", 2, 0, "abc")},
    };
    for (const Case& c : cases) {
        LinkReceiver r(LinkSide::server);
        received.clear();
        // A partial message first: it goes with the buffer.
        const Bytes env = make_link_envelope(id("0005"), Bytes(9000, 'm'));
        ASSERT_TRUE(
            feed(r, chunk("0005", static_cast<std::uint32_t>(env.size()), 0, env.substr(0, 8192))));
        // The bad header is at the start of this read, so the whole buffer is dropped. That
        // includes the good message behind it in the same read, and the link is kept.
        EXPECT_TRUE(feed(r, c.header + good)) << c.what;
        EXPECT_EQ(r.held_bytes(), 0u) << c.what;
        // The rest of the dropped message finds nothing to continue.
        EXPECT_TRUE(
            feed(r, chunk("0005", static_cast<std::uint32_t>(env.size()), 1, env.substr(8192))));
        EXPECT_TRUE(received.empty()) << c.what;
        // A complete message fed afterwards is delivered normally.
        EXPECT_TRUE(feed(r, good));
        EXPECT_EQ(payloads(received), std::vector<std::string>{"good"}) << c.what;
    }
}

TEST_F(LinkReceiverTest, BrokenHeaderBehindACompleteChunkLosesTheLink) {
    for (LinkSide side : {LinkSide::server, LinkSide::client}) {
        LinkReceiver r(side);
        received.clear();
        const Bytes wire =
            frame_link_message(id("0006"), "fine") + chunk("0006", 10, 0, "", "EMSG");
        // A bad header behind a complete chunk in the same read makes feed return false on both
        // sides, after the message before it has been delivered.
        EXPECT_FALSE(feed(r, wire));
        EXPECT_EQ(payloads(received), std::vector<std::string>{"fine"});
    }
    LinkReceiver r(LinkSide::server);
    // Bytes that are not a chunk header at all have the same effect.
    EXPECT_FALSE(feed(r, frame_link_message(id("0006"), "fine") + "NOT A CHUNK HEADER AT ALL"));
}

TEST_F(LinkReceiverTest, StallDropsAnIncompleteChunkButKeepsTheLink) {
    LinkReceiver r(LinkSide::server);
    const Bytes wire = frame_link_message(id("0006"), "complete me");
    // Twenty-five bytes are a full header plus five bytes of a chunk that is not yet complete.
    ASSERT_TRUE(feed(r, wire.substr(0, 25)));
    EXPECT_TRUE(r.has_incomplete_chunk());
    // A stall drops only the incomplete chunk and the bytes held for it. The next message is
    // parsed from a clean start.
    r.on_read_stall();
    EXPECT_FALSE(r.has_incomplete_chunk());
    EXPECT_EQ(r.held_bytes(), 0u);
    ASSERT_TRUE(feed(r, frame_link_message(id("0007"), "next")));
    EXPECT_EQ(payloads(received), std::vector<std::string>{"next"});
}

TEST_F(LinkReceiverTest, StallBetweenChunksKeepsThePartialMessage) {
    LinkReceiver r(LinkSide::server);
    const Bytes wire = frame_link_message(id("0006"), Bytes(9000, 'k'));
    // Exactly one full chunk, so nothing is part read at the moment of the stall.
    ASSERT_TRUE(feed(r, wire.substr(0, kLinkChunkWireMax)));
    EXPECT_FALSE(r.has_incomplete_chunk());
    // With no chunk part read, the stall leaves the partial message alone, and the second chunk
    // completes it.
    r.on_read_stall();
    ASSERT_TRUE(feed(r, wire.substr(kLinkChunkWireMax)));
    EXPECT_EQ(payloads(received), std::vector<std::string>{Bytes(9000, 'k')});
}

TEST_F(LinkReceiverTest, MessageOverrunningItsStatedTotalIsDropped) {
    LinkReceiver r(LinkSide::server);
    const Bytes env = make_link_envelope(id("0006"), Bytes(100, 'o'));
    // The second chunk states a smaller total than the first: can never complete.
    ASSERT_TRUE(
        feed(r, chunk("0006", static_cast<std::uint32_t>(env.size()), 0, env.substr(0, 50))));
    // The second chunk states a total of 60, but 100 bytes are already held for the message. It
    // can never complete, so it is dropped and nothing is kept.
    ASSERT_TRUE(feed(r, chunk("0006", 60, 1, env.substr(50, 50))));
    EXPECT_EQ(r.held_bytes(), 0u);
    ASSERT_TRUE(feed(r, frame_link_message(id("0007"), "next")));
    EXPECT_EQ(payloads(received), std::vector<std::string>{"next"});
}

}  // namespace
}  // namespace quarvel
