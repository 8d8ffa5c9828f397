#pragma once
// Test and benchmark fixtures: MP3 files made on the spot from a generated tone with the
// system's lame encoder, in a temporary folder that goes away with its owner.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quarvel::audio_testing {

struct ToneSpec {
    int rate = 44100;
    int channels = 2;
    double seconds = 2.0;
    int kbps = 128;
    double frequency = 1000.0;
    // When not 0, the second half of the tone has this frequency instead.
    double second_frequency = 0.0;
    // Mixed-in noise (0..1) makes the encoder work as it does on music.
    double noise = 0.0;
    // Without the encoder's header frame the decoder learns the length only by walking
    // the whole file.
    bool encoder_header = true;
    std::string title;  // written as ID3v1 when not empty
    std::string artist;
};

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

bool lame_available();

// Runs a program found on PATH with its output thrown away; its exit status, or -1 when it
// could not be started or did not end normally.
int run_quietly(const std::vector<std::string>& arguments);

// Encodes the tone to `mp3_path`; false when lame is missing or fails.
bool make_tone_mp3(const std::string& mp3_path, const ToneSpec& spec);

// The tone as an MP3 in the build's fixture folder, made on first use and shared by
// later test processes; empty when it cannot be made. Treat it as read-only.
std::string cached_tone_mp3(const ToneSpec& spec);

std::string read_whole_file(const std::string& path);
bool write_whole_file(const std::string& path, const std::string& bytes);

// Polls `condition` every millisecond until it holds or `limit` passes.
bool wait_for(const std::function<bool()>& condition,
              std::chrono::milliseconds limit = std::chrono::seconds(10));

// Where a reading comes to rest once it has reached `at_least`: it is polled every 50 ms until
// it stops changing. A stream that keeps time plays what it owes through the null sink in
// chunks, so a reading on the way there is not yet its landing. Below `at_least` when the
// reading never got there within wait_for's limit.
double settled(const std::function<double()>& reading, double at_least);

}  // namespace quarvel::audio_testing
