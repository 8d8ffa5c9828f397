// One connection throws hundreds of malformed inputs at a real LinkServer
// while a well-behaved client goes on exchanging messages with it: the good
// client's messages must all arrive whole and in order, both ways.
#include <gtest/gtest.h>
#include <poll.h>

#include <random>
#include <string>
#include <vector>

#include "tests/fakes/raw_socket.h"
#include "tests/fakes/window_queue.h"
#include "tests/fakes/wire_bytes.h"
#include "toolkit/link/compressed_block.h"
#include "toolkit/link/link_client.h"
#include "toolkit/link/link_framing.h"
#include "toolkit/link/link_message.h"
#include "toolkit/link/link_server.h"

namespace quarvel {
namespace {

using testing::chunk_header;
using testing::RawSocket;
using testing::WindowQueue;

Bytes one_chunk(std::string_view id, std::string_view unit) {
    const auto n = static_cast<std::uint32_t>(unit.size());
    return chunk_header(id, n, 0, n) + Bytes(unit);
}

// A block that states 16 bytes but inflates to far more than the limit.
Bytes inflation_bomb() {
    static const Bytes bomb = [] {
        Bytes block = compress_block(Bytes(kCompressedBlockMax, '\0'));
        // The stated length falsified: 16 bytes.
        block[4] = 16;
        block[5] = block[6] = block[7] = 0;
        return block;
    }();
    return bomb;
}

std::vector<Bytes> malformed_inputs() {
    std::mt19937 random(7);
    auto noise = [&](std::size_t n) {
        Bytes out(n, '\0');
        for (char& c : out) c = static_cast<char>(random());
        return out;
    };
    const LinkMessageId id6 = LinkMessageId::from_counter(6);
    std::vector<Bytes> inputs;
    for (int round = 0; round < 25; ++round) {
        inputs.push_back(noise(1 + random() % 3000));
        inputs.push_back(chunk_header("0006", 10, 0, 0));  // chunk length 0
        inputs.push_back(chunk_header("0006", 9000, 0, 8193) + noise(8193));
        inputs.push_back(chunk_header("0006", 0x7FFFFFFF, 0, 100) +
                         noise(100));  // total far too big
        inputs.push_back(chunk_header("0006", 10, 0, 10, "EMSX") + noise(10));
        inputs.push_back(one_chunk("0006", "<Msg0006>12a</Msg0006>abcdefghijkl"));
        inputs.push_back(one_chunk("0006", "<Msg0006>99999999999999999999</Msg0006>x"));
        inputs.push_back(one_chunk("0006", "<Msg0006>0</Msg0006>"));
        inputs.push_back(one_chunk("0001", "<Msg0001>3</Msg0001>abc"));
        inputs.push_back(frame_link_message(id6, "not a compressed block"));
        inputs.push_back(frame_link_message(id6, inflation_bomb()));
        inputs.push_back(chunk_header("0006", 20000, 5, 8192) +
                         noise(8192));  // index jump, never completes
        inputs.push_back(frame_link_message(id6, noise(20000)).substr(0, 9000));  // cut short
    }
    return inputs;
}

TEST(LinkMalformedInput, OneBadConnectionCannotDisturbAnother) {
    WindowQueue window;
    const LinkOptions options = testing::loopback_link_options();
    std::vector<LinkServerEvent> events;
    LinkServer server(window.poster(), options);
    ASSERT_TRUE(server.start(0, [&](const LinkServerEvent& e) { events.push_back(e); }));

    std::vector<LinkClientEvent> at_client;
    LinkClient good(window.poster(), options);
    ASSERT_TRUE(good.connect(server.port(), "127.0.0.1",
                             [&](const LinkClientEvent& e) { at_client.push_back(e); }));
    ASSERT_TRUE(window.run_until([&] { return !events.empty(); }));
    const LinkHandle good_handle = events.front().handle;

    RawSocket bad = RawSocket::connect_to(server.port());
    int reconnects = 0;
    std::vector<Bytes> sent_to_client;
    std::vector<Bytes> sent_to_server;
    const std::vector<Bytes> inputs = malformed_inputs();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The server closes the bad connection on some inputs: come back.
        pollfd p{bad.fd(), POLLIN, 0};
        if (!bad.valid() || poll(&p, 1, 0) > 0) {
            bad = RawSocket::connect_to(server.port());
            ++reconnects;
        }
        bad.write_all(inputs[i]);

        const Bytes down = build_link_message("歌曲时间", "00:" + std::to_string(i) + " | 04:00");
        const Bytes up = build_link_message("聊天时间", std::to_string(i));
        ASSERT_TRUE(server.send(good_handle, down));
        ASSERT_TRUE(good.send(up));
        sent_to_client.push_back(down);
        sent_to_server.push_back(up);
        window.run_pending();
    }

    std::vector<Bytes> from_good;
    ASSERT_TRUE(window.run_until([&] {
        from_good.clear();
        for (const auto& e : events) {
            if (e.kind == LinkServerEventKind::data && e.handle == good_handle)
                from_good.push_back(e.data);
        }
        return at_client.size() >= sent_to_client.size() &&
               from_good.size() >= sent_to_server.size();
    }));
    EXPECT_EQ(from_good, sent_to_server);
    ASSERT_EQ(at_client.size(), sent_to_client.size());
    for (std::size_t i = 0; i < at_client.size(); ++i) {
        ASSERT_EQ(at_client[i].kind, LinkClientEventKind::data);
        ASSERT_EQ(at_client[i].data, sent_to_client[i]) << i;
    }

    // Whatever the bad connection got through is still just bytes a
    // dispatcher takes apart and ignores.
    for (const auto& e : events) {
        if (e.kind != LinkServerEventKind::data || e.handle == good_handle) continue;
        std::string name;
        Bytes payload;
        split_link_message(e.data, name, payload);
        EXPECT_EQ(name, "");
    }
    // The server closed the bad connection on some input. On a busy machine it may not have done
    // so yet when the loop looked: then the one connection used throughout closes meanwhile.
    if (reconnects == 0) {
        pollfd p{bad.fd(), POLLIN, 0};
        if (poll(&p, 1, 5000) > 0) ++reconnects;
    }
    EXPECT_GT(reconnects, 0);
    EXPECT_TRUE(good.is_connected());
    EXPECT_TRUE(server.is_running());
}

}  // namespace
}  // namespace quarvel
