#pragma once
// A player for one local MP3 file at a time (spoken announcements, local songs), with
// the states of a media control and a notice on the window thread when a file has played
// to its end.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/window_thread.h"
#include "platform/audio/audio_output.h"

namespace quarvel {

class MediaPlayer {
  public:
    enum State { Other = 0, Playing = 1, Stopped = 2, Paused = 3 };

    // `poster` carries the end notice to the window thread.
    explicit MediaPlayer(WindowPoster poster, AudioOutputOptions options = {});
    ~MediaPlayer();

    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    // Closes what was open, then opens the file; false when it is no playable MP3.
    bool open(const std::string& path);
    void close();
    bool is_open() const;

    // Plays from the current place; a file that has played to its end starts over.
    bool play();
    // Stops and keeps the place.
    bool stop();
    // 1 playing, 2 stopped, 3 paused, 0 nothing open.
    int state() const;

    // Length of the open file; 0 when nothing is open.
    int64_t length_ms() const;
    int length_seconds() const;

    // Runs on the window thread each time the open file plays to its end.
    void set_end_handler(std::function<void()> handler);

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace quarvel
