#pragma once
// How worker threads (link, audio, downloads) hand work to the window thread.
// The programs pass a poster that queues onto the Qt event loop; tests pass
// one that fills a queue they drain themselves. A poster never blocks.

#include <functional>

namespace quarvel {

using WindowTask = std::function<void()>;
using WindowPoster = std::function<void(WindowTask)>;

}  // namespace quarvel
