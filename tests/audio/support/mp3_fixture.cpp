#include "tests/audio/support/mp3_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace quarvel::audio_testing {

TempFolder::TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarvel-audio-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

TempFolder::~TempFolder() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
}

int run_quietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

std::string rate_in_khz(int rate) {
    std::ostringstream text;
    text << rate / 1000.0;
    return text.str();
}

}  // namespace

bool lame_available() {
    return run_quietly({"lame", "--version"}) == 0;
}

bool make_tone_mp3(const std::string& mp3_path, const ToneSpec& spec) {
    const auto frames = static_cast<int64_t>(spec.seconds * spec.rate);
    std::vector<int16_t> samples(static_cast<size_t>(frames * spec.channels));
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int64_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / spec.rate;
        const bool second_half = spec.second_frequency != 0.0 && f >= frames / 2;
        const double frequency = second_half ? spec.second_frequency : spec.frequency;
        const double tone = std::sin(2.0 * M_PI * frequency * t);
        const double value = 0.6 * ((1.0 - spec.noise) * tone + spec.noise * noise(random));
        for (int c = 0; c < spec.channels; ++c) {
            samples[static_cast<size_t>(f * spec.channels + c)] =
                static_cast<int16_t>(std::lround(value * 32767.0));
        }
    }
    const std::string raw_path = mp3_path + ".raw";
    {
        std::ofstream raw(raw_path, std::ios::binary);
        raw.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(int16_t)));
        if (!raw) return false;
    }
    std::vector<std::string> arguments = {"lame",
                                          "--quiet",
                                          "-r",
                                          "-s",
                                          rate_in_khz(spec.rate),
                                          "--bitwidth",
                                          "16",
                                          "--signed",
                                          "--little-endian",
                                          "-m",
                                          spec.channels == 1 ? "m" : "j",
                                          "--cbr",
                                          "-b",
                                          std::to_string(spec.kbps),
                                          "--resample",
                                          rate_in_khz(spec.rate)};
    if (!spec.encoder_header) arguments.push_back("-t");
    if (!spec.title.empty() || !spec.artist.empty()) {
        arguments.insert(arguments.end(),
                         {"--id3v1-only", "--tt", spec.title, "--ta", spec.artist});
    }
    arguments.push_back(raw_path);
    arguments.push_back(mp3_path);
    const int status = run_quietly(arguments);
    std::error_code error;
    std::filesystem::remove(raw_path, error);
    return status == 0 && std::filesystem::exists(mp3_path);
}

std::string cached_tone_mp3(const ToneSpec& spec) {
    std::ostringstream name;
    name << "tone-" << spec.rate << "-" << spec.channels << "-" << spec.seconds << "s-" << spec.kbps
         << "k-" << spec.frequency << "-" << spec.second_frequency << "-" << spec.noise << "-"
         << spec.encoder_header << "-" << std::hash<std::string>{}(spec.title + '\n' + spec.artist)
         << ".mp3";
    const std::filesystem::path folder = QUARVEL_AUDIO_FIXTURE_DIR;
    const std::filesystem::path path = folder / name.str();
    std::error_code error;
    if (std::filesystem::exists(path, error)) return path.string();
    std::filesystem::create_directories(folder, error);
    // Made under a name of its own and renamed, so parallel test processes never see
    // half a file.
    const std::filesystem::path partial =
        folder / (name.str() + "." + std::to_string(::getpid()) + ".part");
    if (!make_tone_mp3(partial.string(), spec)) return {};
    std::filesystem::rename(partial, path, error);
    if (error) return {};
    return path.string();
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool write_whole_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double settled(const std::function<double()>& reading, double at_least) {
    if (!wait_for([&] { return reading() >= at_least; })) return reading();
    double last = reading();
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double now = reading();
        if (now == last) break;
        last = now;
    }
    return last;
}

}  // namespace quarvel::audio_testing
