// The server's AudioPlayer behind the SongPlayer interface.
#include <utility>

#include "server/core/song_player.h"
#include "toolkit/audio/audio_player.h"

namespace quarvel {

namespace {

// Adapts the player's integer answers: any nonzero result counts as success, and stream 0 stands
// for no stream.
class AudioSongPlayer final : public SongPlayer {
  public:
    // owned_ is declared before player_, so it is set first and player_ binds to the object it
    // holds; swapping the two fields would bind the reference through a pointer not yet set.
    explicit AudioSongPlayer(std::unique_ptr<AudioPlayer> player)
        : owned_(std::move(player)), player_(*owned_) {}

    bool init() override { return player_.init() != 0; }
    void free() override { player_.free(); }
    AudioOutputInUse output_in_use() const override { return player_.output_in_use(); }
    std::string output_failure() const override { return player_.output_failure(); }
    Stream create_stream(const std::string& url) override {
        // An empty URL gives stream 0 without asking the player.
        return url.empty() ? 0 : player_.create_stream({}, {}, url);
    }
    void free_stream(Stream stream) override {
        if (stream != 0) player_.stream_free(stream);
    }
    bool play(Stream stream, bool restart) override {
        return player_.play(stream, restart ? 1 : 0) != 0;
    }
    bool pause(Stream stream) override { return player_.pause(stream) != 0; }
    bool stop(Stream stream) override { return player_.stop(stream) != 0; }
    StreamState state(Stream stream) override {
        // Stream 0, as create_stream returns for an empty URL, reads as stopped without reaching
        // the player.
        return stream == 0 ? StreamState::stopped : player_.is_active(stream);
    }
    std::int64_t position(Stream stream) override { return player_.get_position(stream); }
    std::int64_t length(Stream stream) override { return player_.get_length(stream); }
    bool set_position(Stream stream, std::int64_t position) override {
        return player_.set_position(stream, position) != 0;
    }
    double bytes_to_seconds(Stream stream, std::int64_t bytes) override {
        return player_.bytes_to_seconds(stream, bytes);
    }

  private:
    std::unique_ptr<AudioPlayer> owned_;
    AudioPlayer& player_;
};

}  // namespace

// The adapter owns what player.copy() returns; the caller's player is not referenced once this
// returns.
std::shared_ptr<SongPlayer> make_audio_song_player(const AudioPlayer& player) {
    return std::make_shared<AudioSongPlayer>(player.copy());
}

}  // namespace quarvel
