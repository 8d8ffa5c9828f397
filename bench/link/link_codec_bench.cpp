// Build+split throughput of typical link messages beside plain zlib
// deflate+inflate of the same message bodies, which is the floor the codec
// cannot beat. Prints one line per message kind.
//
//   link_codec_bench [iterations]

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text/text_encoding.h"
#include "toolkit/link/link_catalogue.h"
#include "toolkit/link/link_message.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

// Atomic, so each addition to it is a read-modify-write that cannot be folded away.
std::atomic<std::size_t> g_sink{0};  // keeps the work from being optimised away

// Builds the request-list payload of 100 rows, each row a "song - singer" text and a requester.
Bytes request_list_payload() {
    static const char* songs[] = {"晴天",     "夜曲",   "稻香",     "七里香", "告白气球",
                                  "起风了",   "孤勇者", "平凡之路", "成都",   "后来",
                                  "光年之外", "演员",   "体面",     "小幸运"};
    static const char* singers[] = {"周杰伦", "毛不易", "陈奕迅", "林俊杰",
                                    "邓紫棋", "薛之谦", "赵雷"};
    static const char* people[] = {"小明", "小红", "阿强", "listener42", "夜猫子", "DJ 小王"};
    std::vector<RequestListRow> rows;
    // Each table is stepped through at its own rate, so neighbouring rows rarely repeat. For
    // example, i = 5 takes song 5, singer (5 × 3) % 7 = 1 and person (5 × 5) % 6 = 1.
    for (int i = 0; i < 100; ++i) {
        rows.push_back(
            {std::string(songs[i % 14]) + " - " + singers[(i * 3) % 7], people[(i * 5) % 6]});
    }
    return build_request_list_payload(rows);
}

struct Figures {
    double ns_per_op;
    double mib_per_s;
};

// Runs `op` iterations/10 + 1 times untimed, then `iterations` times timed, and gives the mean
// time per call. For example, 2000 iterations give 201 warm-up calls.
template <typename F>
Figures measure(int iterations, std::size_t body_bytes, F&& op) {
    for (int i = 0; i < iterations / 10 + 1; ++i) op();  // warm up
    const auto start = Clock::now();
    for (int i = 0; i < iterations; ++i) op();
    const double ns =
        std::chrono::duration<double, std::nano>(Clock::now() - start).count() / iterations;
    // Throughput counts body_bytes per call. For example, a 1000-byte body at 500 ns per call is
    // 2e9 B/s, or about 1907 MiB/s.
    return {ns, body_bytes / (ns / 1e9) / (1024.0 * 1024.0)};
}

void run(const char* label, std::string_view name, const Bytes& payload, int iterations) {
    // The body compressed by zlib is the name in GBK, six 0x06 bytes, then the payload. All three
    // figures divide by its size, so their MiB/s compare the same byte count.
    const Bytes body = utf8_to_gbk(name) + Bytes(6, '\x06') + payload;
    // Built once outside the timing, only for the message size printed below.
    const Bytes message = build_link_message(name, payload);

    // Each timed call builds a fresh message and splits it back, so allocation of the built bytes
    // and of the outputs is part of the figure.
    const Figures link = measure(iterations, body.size(), [&] {
        const Bytes built = build_link_message(name, payload);
        std::string out_name;
        Bytes out_payload;
        split_link_message(built, out_name, out_payload);
        g_sink += out_payload.size() + out_name.size();
    });

    // Sized to compressBound, so compress2 and deflate with Z_FINISH always have room for the
    // whole body in one call.
    Bytes deflated(compressBound(static_cast<uLong>(body.size())), '\0');
    Bytes inflated(body.size(), '\0');
    const Figures zlib = measure(iterations, body.size(), [&] {
        // Reset on each call, because compress2 overwrites it with the compressed length; that
        // length is then what uncompress reads.
        uLongf size = static_cast<uLongf>(deflated.size());
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                  reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()),
                  Z_DEFAULT_COMPRESSION);
        uLongf back = static_cast<uLongf>(inflated.size());
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &back,
                   reinterpret_cast<const Bytef*>(deflated.data()), size);
        g_sink += back;
    });

    // The same with one compressor and one decompressor kept and reset
    // between bodies: zlib's own floor for these bodies.
    z_stream d{};
    z_stream i{};
    deflateInit(&d, Z_DEFAULT_COMPRESSION);
    inflateInit(&i);
    // Unlike compress2/uncompress, the streams' state is allocated once by the Init calls and only
    // reset per body.
    const Figures reused = measure(iterations, body.size(), [&] {
        deflateReset(&d);
        d.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
        d.avail_in = static_cast<uInt>(body.size());
        d.next_out = reinterpret_cast<Bytef*>(deflated.data());
        d.avail_out = static_cast<uInt>(deflated.size());
        deflate(&d, Z_FINISH);
        inflateReset(&i);
        i.next_in = reinterpret_cast<Bytef*>(deflated.data());
        // After deflateReset, total_out counts only this body's output, so it is exactly the
        // compressed length to inflate.
        i.avail_in = static_cast<uInt>(d.total_out);
        i.next_out = reinterpret_cast<Bytef*>(inflated.data());
        i.avail_out = static_cast<uInt>(inflated.size());
        inflate(&i, Z_FINISH);
        g_sink += i.total_out;
    });
    // The streams are released only after the timing, so their allocation never enters the figure.
    deflateEnd(&d);
    inflateEnd(&i);

    std::printf("%s: body %zu B, message %zu B\n", label, body.size(), message.size());
    std::printf("  build+split                     %10.0f ns/op %8.1f MiB/s\n", link.ns_per_op,
                link.mib_per_s);
    std::printf("  zlib compress2+uncompress       %10.0f ns/op %8.1f MiB/s   ratio %.2f\n",
                zlib.ns_per_op, zlib.mib_per_s, link.ns_per_op / zlib.ns_per_op);
    std::printf("  zlib deflate+inflate, reset     %10.0f ns/op %8.1f MiB/s   ratio %.2f\n",
                reused.ns_per_op, reused.mib_per_s, link.ns_per_op / reused.ns_per_op);
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 2000 iterations when no argument is given.
    const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
    std::printf(
        "link codec, %d iterations (x20 for the small bodies); ratio = build+split time / "
        "zlib time\n",
        iterations);
    run("已点歌曲 (100 rows)", link_name::kRequestList, request_list_payload(), iterations);
    run("歌曲时间", link_name::kSongTime, link_text_payload("01:23 | 04:56"), iterations * 20);
    run("歌曲进度", link_name::kSongProgress, link_text_payload("123.456789"), iterations * 20);
    return 0;
}
