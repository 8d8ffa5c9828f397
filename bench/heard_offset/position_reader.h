#pragma once
// The benchmark's test song and how a stretch of recorded sound tells where in the song it is.
// The song is a mono tone whose pitch rises steadily with time, with a known noise laid over
// it: the pitch of a short stretch says roughly where it is (to a few tens of milliseconds),
// and the cross-correlation of its first 23 ms with the song's own samples around there finds
// the exact sample, as the noise never repeats (the match is made on the noise alone: a short
// piece of the tone looks much like the tone a little earlier or later).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::heard_offset {

inline constexpr int kSongRate = 44100;

struct SongSpec {
    double seconds = 200.0;
    double low_hz = 300.0;    // the pitch at the start
    double high_hz = 3300.0;  // the pitch at the end
    double tone = 0.45;       // amplitudes, of full scale
    double noise = 0.25;
    unsigned seed = 20240611;
};

// The song's samples, -1..1.
std::vector<float> make_song(const SongSpec& spec);

// Encodes the samples as a mono 320 kbit/s MP3 with lame; false when lame is missing or fails.
bool encode_mp3(const std::vector<float>& samples, const std::string& mp3_path);

struct Reading {
    double seconds = 0;  // where in the song the stretch starts
    double score = 0;    // normalised correlation at the match, 0..1
};

class PositionReader {
  public:
    PositionReader(SongSpec spec, std::vector<float> song);

    // Where the `count` samples at `stretch` are in the song; nothing for silence or a stretch
    // that matches no place well (a jump inside it, another sound).
    std::optional<Reading> read(const float* stretch, std::size_t count) const;

    // Samples one reading takes (for the pitch), and the first of them matched sample for
    // sample (about 23 ms).
    static constexpr std::size_t kStretch = 4096;
    static constexpr std::size_t kMatch = 1024;

  private:
    SongSpec spec_;
    std::vector<float> song_;
    std::vector<double> hiss_;           // the song's noise alone (its second difference)
    std::vector<double> energy_prefix_;  // running sum of hiss_ squared
};

}  // namespace quarvel::heard_offset
