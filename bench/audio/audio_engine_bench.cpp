// Prints how fast the engine decodes a 3-minute 320 kbit/s song to the null sink next to
// a bare decoder loop over the same file, the CPU one minute of real-time playback costs,
// and how much memory one download stream of a 10 MB song takes at its peak.
//
//   audio_engine_bench [seconds of real-time playback to measure, default 10]

#include <fcntl.h>
#include <mpg123.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/proc_stats.h"
#include "platform/audio/audio_engine.h"
#include "tests/audio/support/mp3_fixture.h"

namespace {

using namespace quarvel;
using Clock = std::chrono::steady_clock;

double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bare limit: decode the whole file with libmpg123 into a buffer, nothing else.
double plain_decode_seconds(const std::string& path, int64_t& bytes) {
    mpg123_init();
    int error = 0;
    mpg123_handle* mh = mpg123_new(nullptr, &error);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    const auto start = Clock::now();
    mpg123_open(mh, path.c_str());
    std::vector<unsigned char> buffer(1152 * 4);
    bytes = 0;
    size_t done = 0;
    for (;;) {
        const int result = mpg123_read(mh, buffer.data(), buffer.size(), &done);
        bytes += static_cast<int64_t>(done);
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
    const double elapsed = seconds_since(start);
    mpg123_close(mh);
    mpg123_delete(mh);
    return elapsed;
}

double engine_decode_seconds(const std::string& path, int64_t& bytes) {
    AudioOutputOptions options;
    options.choice = AudioOutputChoice::Null;
    options.clock = make_unpaced_clock();
    AudioEngine engine(options);
    engine.init();
    const auto start = Clock::now();
    const StreamHandle stream = engine.create_file_stream(path);
    std::promise<void> ended;
    engine.set_end_callback(stream, [&] { ended.set_value(); });
    engine.play(stream, false);
    ended.get_future().wait();
    const double elapsed = seconds_since(start);
    bytes = engine.position(stream);
    return elapsed;
}

// Serves one file to every GET from disk with sendfile, so the server adds no copy of the
// song to the process's memory.
class FileServer {
  public:
    explicit FileServer(std::string path) : path_(std::move(path)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener_, 4);
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~FileServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/song.mp3"; }

  private:
    void serve() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            char request[4096];
            (void)::recv(client, request, sizeof(request), 0);
            const int file = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            ::fstat(file, &info);
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: audio/mpeg\r\nContent-Length: " +
                std::to_string(info.st_size) + "\r\nConnection: close\r\n\r\n";
            (void)::send(client, head.data(), head.size(), MSG_NOSIGNAL);
            off_t offset = 0;
            while (offset < info.st_size) {
                if (::sendfile(client, file, &offset, static_cast<size_t>(info.st_size - offset)) <=
                    0)
                    break;
            }
            ::close(file);
            ::close(client);
        }
    }

    std::string path_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    const int realtime_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!audio_testing::lame_available()) {
        std::fprintf(stderr, "lame is needed to make the benchmark songs\n");
        return 1;
    }
    audio_testing::ToneSpec spec;
    spec.seconds = 180;
    spec.kbps = 320;
    spec.noise = 0.3;  // makes the encoder spend bits as on music
    std::printf("making a 3-minute 320 kbit/s song ...\n");
    const std::string song = audio_testing::cached_tone_mp3(spec);
    if (song.empty()) return 1;

    // 1. Decoding speed, best of three runs each.
    double plain = 1e9;
    double engine = 1e9;
    int64_t plain_bytes = 0;
    int64_t engine_bytes = 0;
    for (int run = 0; run < 3; ++run) {
        plain = std::min(plain, plain_decode_seconds(song, plain_bytes));
        engine = std::min(engine, engine_decode_seconds(song, engine_bytes));
    }
    const double audio_seconds = static_cast<double>(engine_bytes) / (44100.0 * 4);
    std::printf("decode %.0f s of audio (%lld bytes PCM; plain loop %lld)\n", audio_seconds,
                static_cast<long long>(engine_bytes), static_cast<long long>(plain_bytes));
    std::printf("  plain libmpg123 loop : %7.3f s  real-time factor %6.0fx\n", plain,
                audio_seconds / plain);
    std::printf("  engine to null sink  : %7.3f s  real-time factor %6.0fx\n", engine,
                audio_seconds / engine);
    std::printf("  engine / plain       : %.2fx\n", plain / engine);

    // 2. CPU of real-time playback on the null sink.
    {
        AudioOutputOptions options;
        options.choice = AudioOutputChoice::Null;
        AudioEngine player(options);
        player.init();
        const StreamHandle stream = player.create_file_stream(song);
        const double cpu_before = cpu_seconds();
        const auto start = Clock::now();
        player.play(stream, false);
        std::this_thread::sleep_for(std::chrono::seconds(realtime_seconds));
        const double cpu = cpu_seconds() - cpu_before;
        const double wall = seconds_since(start);
        std::printf(
            "real-time playback for %.1f s: CPU %.3f s = %.2f s per minute (%.2f%% of one core)\n",
            wall, cpu, cpu * 60.0 / wall, 100.0 * cpu / wall);
    }

    // 3. Peak memory of one download stream of a 10 MB song, played through.
    {
        audio_testing::ToneSpec big = spec;
        big.seconds = 10.0 * 1024 * 1024 * 8 / 320000;
        std::printf("making a 10 MB song ...\n");
        const std::string path = audio_testing::cached_tone_mp3(big);
        if (path.empty()) return 1;
        struct stat info {};
        ::stat(path.c_str(), &info);
        FileServer server(path);
        AudioOutputOptions options;
        options.choice = AudioOutputChoice::Null;
        options.clock = make_unpaced_clock();
        AudioEngine player(options);
        player.init();
        const long before = bench::proc_status_kb(getpid(), "VmRSS");
        bench::reset_peak(getpid());  // starts the peak (VmHWM) afresh from here
        const StreamHandle stream = player.create_url_stream(server.url());
        std::promise<void> ended;
        player.set_end_callback(stream, [&] { ended.set_value(); });
        player.play(stream, false);
        ended.get_future().wait();
        const long peak = bench::proc_status_kb(getpid(), "VmHWM");
        player.stream_free(stream);
        std::printf(
            "download stream of a %.1f MB song: peak RSS %.1f MB above the %.1f MB before it\n",
            static_cast<double>(info.st_size) / (1024.0 * 1024.0),
            static_cast<double>(peak - before) / 1024.0, static_cast<double>(before) / 1024.0);
    }
    return 0;
}
