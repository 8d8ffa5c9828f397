#pragma once
// The audio player both programs play songs through: streams from a file, memory or a
// web address, their transport and position, and a spectrum drawing. Failures are 0 or
// -1 results, never exceptions; handle 0 and freed handles are always safe to pass.
// The stream calls may come from any thread; the spectrum drawing and its state belong to
// the window thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_engine.h"
#include "toolkit/audio/stream_state.h"

class QImage;

namespace quarvel {

class AudioPlayer {
  public:
    // The output follows QUARVEL_AUDIO_SINK (see AudioOutputOptions).
    AudioPlayer();
    explicit AudioPlayer(AudioOutputOptions options);
    ~AudioPlayer();

    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Releases the spectrum state; the player itself stays usable.
    void destroy();
    // A second player on the same output, with the same spectrum state.
    std::unique_ptr<AudioPlayer> copy() const;

    // Non-zero on success. `flags` and `window` exist for callers that pass them; the
    // output needs neither.
    int init(int device = -1, int frequency = 44100, int flags = 0, intptr_t window = 0);
    // Frees the output and every stream.
    int free();
    // Where the sound goes while the output is open.
    AudioOutputInUse output_in_use() const;
    // Why the sound server could not be used at the last init (AudioEngine::output_failure).
    std::string output_failure() const;

    // Tries an existing file first, then the data, then the address. The new stream
    // replaces the one made before it, which is freed: the programs keep one current
    // stream and would otherwise leak one per song. Returns 0 when nothing opens.
    StreamHandle create_stream(const std::string& file_name = {}, const std::string& data = {},
                               const std::string& url = {}, int offset = 0);

    int play(StreamHandle handle, int restart = 1);
    int pause(StreamHandle handle);
    int stop(StreamHandle handle);
    int64_t get_position(StreamHandle handle);
    int set_position(StreamHandle handle, int64_t position);
    int64_t get_length(StreamHandle handle);
    // The ID3v1 block up to its first zero byte; empty when there is none.
    std::string get_tags(StreamHandle handle);
    StreamState is_active(StreamHandle handle);
    int stream_free(StreamHandle handle);
    // Fills `out` with 128 spectrum values; bytes of audio they cover, or -1.
    int get_fft(StreamHandle handle, std::vector<float>& out);
    // Whether the stream, after waiting for bytes in the middle of playing, goes on where it
    // would be had it not waited (a player keeping step with another) instead of where it
    // stopped. Non-zero when the stream exists.
    int set_keep_time(StreamHandle handle, bool keep);
    // Where the stream should be heard now (where the player it follows is): brought there
    // smoothly when it is near, by a seek when it is far (AudioEngine::steer). Non-zero when
    // the stream plays.
    int steer(StreamHandle handle, int64_t position);
    // Bytes steering has still to make good (AudioEngine::steering).
    int64_t steering(StreamHandle handle);
    int set_volume(float volume);
    float get_volume();
    double bytes_to_seconds(StreamHandle handle, int64_t position);
    int64_t seconds_to_bytes(StreamHandle handle, double seconds);

    // Byte 1 (low), 2 or 3 of a colour counted in 65536s and 256s; 0 for another `which`.
    static int colour_component(int colour, int which);

    // Draws the stream's spectrum as bars with falling caps onto `target`. Colours are
    // 0x00BBGGRR. What `target` shows on the first call is kept as the background; an
    // empty (fully transparent) target gets the top-to-bottom gradient instead, when a
    // gradient colour is given.
    void paint_spectrum(QImage& target, StreamHandle handle, int top_colour = 0,
                        int bottom_colour = 0, int bar_colour = 0xFFFF, int step = 3);

    bool canvas_ready() const { return canvas_ready_; }
    bool has_background() const { return has_background_; }
    const std::vector<float>& bar_heights() const { return bar_heights_; }
    const std::vector<float>& cap_heights() const { return cap_heights_; }

  private:
    struct Shared;
    explicit AudioPlayer(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QImage> canvas_;  // the hidden twin the bars are drawn on
    std::unique_ptr<QImage> background_;
    bool canvas_ready_ = false;
    bool has_background_ = false;
    std::vector<float> bar_heights_;
    std::vector<float> cap_heights_;
};

// The log text that names the output in use ("" for None); the silent one says that nothing
// will be heard and why, so a quiet loudspeaker is not a mystery. `failure` is the player's
// output_failure(): what the sound server answered, for the silent output it fell back to.
std::string audio_output_text(AudioOutputInUse output, const std::string& failure = {});

// Start-up hook of both programs. The engine is linked into the programs, so there is
// no library file to put in place; it writes nothing and returns 0.
int install_audio_library();

}  // namespace quarvel
