#include "bench/heard_offset/position_reader.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <random>

#include "tests/audio/support/mp3_fixture.h"

namespace quarvel::heard_offset {

namespace {

using Complex = std::complex<double>;

// An in-place radix-2 transform of a power-of-two size.
void fft(std::vector<Complex>& values, bool inverse) {
    const std::size_t n = values.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(values[i], values[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = (inverse ? 2.0 : -2.0) * M_PI / static_cast<double>(length);
        const Complex step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += length) {
            Complex w(1.0, 0.0);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const Complex even = values[i + k];
                const Complex odd = values[i + k + length / 2] * w;
                values[i + k] = even + odd;
                values[i + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
    if (inverse) {
        for (Complex& v : values) v /= static_cast<double>(n);
    }
}

// The second difference of the samples: the noise keeps its high part, the tone (below 3.3 kHz)
// nearly vanishes. A short piece of the tone looks like the tone a little earlier or later, so
// the match is made on the noise alone.
std::vector<double> hiss_of(const float* samples, std::size_t count) {
    std::vector<double> hiss(count > 2 ? count - 2 : 0);
    for (std::size_t i = 0; i < hiss.size(); ++i) {
        hiss[i] = double{samples[i]} - 2.0 * samples[i + 1] + samples[i + 2];
    }
    return hiss;
}

std::size_t power_of_two_at_least(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// How far either side of the pitch's estimate the exact match is looked for.
constexpr double kSearchSeconds = 0.35;
// Quieter than this (RMS, of full scale) is silence.
constexpr double kSilence = 0.01;
// A weaker match is no reading. The noise of another place matches near 0.15 at best; a piece
// with a player's join in it matches by its larger part.
constexpr double kLeastScore = 0.45;

}  // namespace

std::vector<float> make_song(const SongSpec& spec) {
    const auto count = static_cast<std::size_t>(spec.seconds * kSongRate);
    std::vector<float> samples(count);
    const double rise = (spec.high_hz - spec.low_hz) / spec.seconds;
    std::mt19937 random(spec.seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / kSongRate;
        const double phase = 2.0 * M_PI * (spec.low_hz * t + rise * t * t / 2.0);
        samples[i] = static_cast<float>(spec.tone * std::sin(phase) + spec.noise * noise(random));
    }
    return samples;
}

bool encode_mp3(const std::vector<float>& samples, const std::string& mp3_path) {
    const std::string raw_path = mp3_path + ".raw";
    {
        std::vector<int16_t> pcm(samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
        }
        std::ofstream raw(raw_path, std::ios::binary);
        raw.write(reinterpret_cast<const char*>(pcm.data()),
                  static_cast<std::streamsize>(pcm.size() * sizeof(int16_t)));
        if (!raw) return false;
    }
    const int status = audio_testing::run_quietly(
        {"lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed", "--little-endian",
         "-m", "m", "--cbr", "-b", "320", raw_path, mp3_path});
    std::remove(raw_path.c_str());
    return status == 0;
}

PositionReader::PositionReader(SongSpec spec, std::vector<float> song)
    : spec_(spec), song_(std::move(song)), hiss_(hiss_of(song_.data(), song_.size())) {
    energy_prefix_.resize(hiss_.size() + 1, 0.0);
    for (std::size_t i = 0; i < hiss_.size(); ++i) {
        energy_prefix_[i + 1] = energy_prefix_[i] + hiss_[i] * hiss_[i];
    }
}

std::optional<Reading> PositionReader::read(const float* stretch, std::size_t count) const {
    if (count < kStretch || song_.size() < kStretch) return std::nullopt;
    const std::size_t m = kStretch;
    double stretch_energy = 0;
    for (std::size_t i = 0; i < m; ++i) stretch_energy += double{stretch[i]} * stretch[i];
    if (stretch_energy / static_cast<double>(m) < kSilence * kSilence) return std::nullopt;

    // The pitch: the strongest component between the song's lowest and highest tone.
    const std::size_t pitch_size = 32768;
    std::vector<Complex> spectrum(pitch_size);
    for (std::size_t i = 0; i < m; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / (m - 1));
        spectrum[i] = Complex(stretch[i] * window, 0.0);
    }
    fft(spectrum, false);
    const double bin_hz = static_cast<double>(kSongRate) / pitch_size;
    const auto low_bin = static_cast<std::size_t>((spec_.low_hz - 50.0) / bin_hz);
    const auto high_bin = static_cast<std::size_t>((spec_.high_hz + 50.0) / bin_hz);
    std::size_t best_bin = low_bin;
    double best = 0;
    for (std::size_t b = low_bin; b <= high_bin && b + 1 < pitch_size / 2; ++b) {
        const double magnitude = std::abs(spectrum[b]);
        if (magnitude > best) {
            best = magnitude;
            best_bin = b;
        }
    }
    double peak = static_cast<double>(best_bin);
    if (best_bin > 0) {
        const double a = std::log(std::abs(spectrum[best_bin - 1]) + 1e-12);
        const double b = std::log(best + 1e-12);
        const double c = std::log(std::abs(spectrum[best_bin + 1]) + 1e-12);
        const double denominator = a - 2 * b + c;
        if (denominator < 0) peak += 0.5 * (a - c) / denominator;
    }
    const double rise = (spec_.high_hz - spec_.low_hz) / spec_.seconds;
    const double centre = (peak * bin_hz - spec_.low_hz) / rise;
    const double guess = centre - static_cast<double>(m) / 2.0 / kSongRate;

    // The exact sample: the best normalised correlation of the stretch's first kMatch samples
    // with the song around the guess. The pitch needs the whole stretch; the match a short
    // piece, so a player's correction of a few milliseconds now and then (a stretch of sound
    // with a join in it) reads as the place of the piece, not as a blur of all of it.
    const std::size_t whole = m;
    const std::size_t match = kMatch;
    const std::vector<double> piece = hiss_of(stretch, match + 2);
    double match_energy = 0;
    for (double v : piece) match_energy += v * v;
    if (match_energy <= 0) return std::nullopt;
    const auto reach = static_cast<std::ptrdiff_t>(kSearchSeconds * kSongRate);
    const auto last_start = static_cast<std::ptrdiff_t>(song_.size() - whole);
    const std::ptrdiff_t first =
        std::clamp<std::ptrdiff_t>(std::lround(guess * kSongRate) - reach, 0, last_start);
    const std::ptrdiff_t last =
        std::clamp<std::ptrdiff_t>(std::lround(guess * kSongRate) + reach, 0, last_start);
    if (last <= first) return std::nullopt;
    const auto lags = static_cast<std::size_t>(last - first + 1);
    const std::size_t segment = lags + match - 1;
    const std::size_t size = power_of_two_at_least(segment + match);
    std::vector<Complex> a(size);
    std::vector<Complex> b(size);
    for (std::size_t i = 0; i < segment && static_cast<std::size_t>(first) + i < hiss_.size();
         ++i) {
        a[i] = Complex(hiss_[static_cast<std::size_t>(first) + i], 0.0);
    }
    for (std::size_t i = 0; i < match; ++i) b[i] = Complex(piece[i], 0.0);
    fft(a, false);
    fft(b, false);
    for (std::size_t i = 0; i < size; ++i) a[i] *= std::conj(b[i]);
    fft(a, true);
    std::vector<double> scores(lags);
    std::size_t best_lag = 0;
    for (std::size_t lag = 0; lag < lags; ++lag) {
        const std::size_t at = static_cast<std::size_t>(first) + lag;
        if (at + match > hiss_.size()) break;
        const double energy = energy_prefix_[at + match] - energy_prefix_[at];
        scores[lag] = energy > 0 ? a[lag].real() / std::sqrt(match_energy * energy) : 0.0;
        if (scores[lag] > scores[best_lag]) best_lag = lag;
    }
    if (scores[best_lag] < kLeastScore) return std::nullopt;
    double fine = static_cast<double>(best_lag);
    if (best_lag > 0 && best_lag + 1 < lags) {
        const double l = scores[best_lag - 1];
        const double c = scores[best_lag];
        const double r = scores[best_lag + 1];
        const double denominator = l - 2 * c + r;
        if (denominator < 0) fine += 0.5 * (l - r) / denominator;
    }
    return Reading{(static_cast<double>(first) + fine) / kSongRate, scores[best_lag]};
}

}  // namespace quarvel::heard_offset
