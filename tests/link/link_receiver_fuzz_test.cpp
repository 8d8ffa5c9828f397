// A bounded mutation loop over the receiver, the block and the parsers: quick
// enough for every run under the sanitizers, and it proves that intact
// streams come through whole however they are cut.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/link/link_fuzz_target.h"
#include "toolkit/link/compressed_block.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_message.h"

namespace quarvel {
namespace {

int iterations() {
    // atoi gives 0 for text that is not a number, and then both tests run no rounds.
    const char* text = std::getenv("QUARVEL_FUZZ_ITERATIONS");
    return text != nullptr ? std::atoi(text) : 3000;
}

class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : random_(seed) {}

    // below(0) gives 0 instead of dividing by zero; otherwise the result is in [0, n).
    std::size_t below(std::size_t n) { return n == 0 ? 0 : random_() % n; }
    bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

    Bytes random_bytes(std::size_t n) {
        Bytes out(n, '\0');
        for (char& c : out) c = static_cast<char>(random_());
        return out;
    }

    // Flips, overwrites, inserts, deletes, truncates, duplicates; leaves the
    // bytes alone now and then.
    void mutate(Bytes& bytes) {
        // Between one and four edits per call.
        const int rounds = 1 + static_cast<int>(below(4));
        for (int i = 0; i < rounds; ++i) {
            // at may equal the size, so inserts can append; the in-place edits check at < size
            // first.
            const std::size_t at = below(bytes.size() + 1);
            // Seven outcomes: case 6 falls to default and leaves the bytes alone.
            switch (below(7)) {
                case 0:
                    if (at < bytes.size()) bytes[at] ^= static_cast<char>(1u << below(8));
                    break;
                case 1:
                    if (at < bytes.size()) bytes[at] = kInteresting[below(sizeof kInteresting)];
                    break;
                case 2:
                    bytes.insert(at, random_bytes(1 + below(16)));
                    break;
                case 3:
                    // std::string::erase clamps the count, so at the end, or with below(32) giving
                    // 0, nothing is removed.
                    bytes.erase(at, below(32));
                    break;
                case 4:
                    bytes.resize(at);
                    break;
                case 5:
                    if (!bytes.empty())
                        bytes.insert(at, bytes.substr(below(bytes.size()), below(64)));
                    break;
                default:
                    break;
            }
        }
    }

  private:
    // Values case 1 writes in place: the separator byte and its neighbour, angle brackets, digits,
    // letters, and bytes at the signed/unsigned edges.
    static constexpr char kInteresting[] = {0,   1,   0x06, 0x07, '<',    '>',    '0',    '9',
                                            'E', 'M', 'S',  'G',  '\x7f', '\x80', '\xff', 0x20};
    std::mt19937 random_;
};

// Wire bytes and the message bodies expected from them, in the same order.
struct Stream {
    Bytes wire;
    std::vector<Bytes> messages;
};

Stream make_stream(Mutator& m, bool mutate_inside) {
    static const std::string_view names[] = {"点播歌曲", "已点歌曲", "歌曲时间", "在线用户", "x"};
    Stream s;
    const std::size_t count = 1 + m.below(4);
    for (std::size_t i = 0; i < count; ++i) {
        // One payload in ten is 8000 to 27999 bytes; the rest are under 200.
        Bytes payload = m.random_bytes(m.chance(10) ? 8000 + m.below(20000) : m.below(200));
        if (m.chance(30)) payload = link_fields_payload({"小明", "347230", ""});
        Bytes message = build_link_message(names[m.below(5)], payload);
        if (mutate_inside && m.chance(50)) m.mutate(message);
        // A body can be empty because it was over the limit or cut down to nothing; it is neither
        // framed nor expected.
        if (message.empty()) continue;
        LinkServerIdSequence ids;
        s.wire += frame_link_message(ids.next(), message);
        s.messages.push_back(message);
    }
    return s;
}

TEST(LinkReceiverFuzz, IntactStreamsComeThroughWholeHoweverTheyAreCut) {
    Mutator m(12345);
    for (int i = 0; i < iterations() / 10; ++i) {
        const Stream s = make_stream(m, false);
        LinkReceiver receiver(LinkSide::client);
        std::vector<LinkReceived> received;
        // The read size is 1 to kLinkReadSize, so frames are cut at every offset across the runs.
        const std::size_t step = 1 + m.below(kLinkReadSize);
        for (std::size_t at = 0; at < s.wire.size(); at += step) {
            ASSERT_TRUE(receiver.feed(std::string_view(s.wire).substr(at, step), received));
        }
        ASSERT_EQ(received.size(), s.messages.size());
        for (std::size_t k = 0; k < received.size(); ++k)
            ASSERT_EQ(received[k].payload, s.messages[k]);
        // After a whole stream nothing partial may be left held.
        EXPECT_EQ(receiver.held_bytes(), 0u);
    }
}

TEST(LinkReceiverFuzz, MutatedStreamsNeverBreakTheBounds) {
    Mutator m(2026);
    for (int i = 0; i < iterations(); ++i) {
        Stream s = make_stream(m, true);
        if (m.chance(80)) m.mutate(s.wire);
        if (m.chance(10)) s.wire = m.random_bytes(m.below(3000));
        // A leading byte is prepended because fuzz_link_input takes the read size from byte 0 and
        // feeds from byte 1 on.
        const Bytes input = static_cast<char>(m.below(256)) + s.wire;
        testing::fuzz_link_input(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
}

}  // namespace
}  // namespace quarvel
