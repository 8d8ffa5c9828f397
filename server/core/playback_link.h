#pragma once
// What playback asks of the link service: whether the service runs, the request queue's rows to
// take and look at, and the messages every listener hears of the song. The link service is the
// one implementation; it owns the queue, the empty-queue hint and the listeners.

#include <initializer_list>
#include <optional>
#include <string_view>

#include "server/core/request_queue.h"

namespace quarvel {

class PlaybackLink {
  public:
    virtual ~PlaybackLink() = default;

    virtual bool running() const = 0;

    // ---- The request queue ----
    virtual int queued_requests() const = 0;
    // Takes that row out of the queue to play it: it leaves the list on screen now, while the
    // listeners hear of the queue once the song runs. Nothing without the row.
    virtual std::optional<SongRequest> take_request(int row) = 0;
    // The request clock has looked at the queue: the "nobody has requested" hint shows whether
    // it is empty now.
    virtual void queue_looked_at() = 0;

    // ---- Every listener ----
    // One message to every user, first row first.
    virtual void tell_listeners(std::string_view name, std::string_view payload) = 0;
    // Built messages: each user gets every one in turn before the next user gets any.
    virtual void tell_listeners(std::initializer_list<std::string_view> messages) = 0;
    // The queue as it stands (已点歌曲, or 点歌列表为空).
    virtual void tell_request_list() = 0;
};

}  // namespace quarvel
