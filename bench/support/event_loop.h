#pragma once
// Waiting in a bench or drive program as the programs' own window threads wait: the Qt event
// loop runs meanwhile, so posted work and timers go on.

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace quarvel::bench {

// Runs the event loop for `ms`, idle between events as the program's own loop is.
inline void run_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds (looked at every `poll_ms`) or `limit_ms` pass. Once it
// holds it is not asked again: a `done` that acts (joins, sends) acts until it has succeeded.
inline bool run_until(const std::function<bool()>& done, int limit_ms = 20000, int poll_ms = 1) {
    bool held = done();
    if (held) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!held && done()) {
            held = true;
            loop.quit();
        }
    });
    poll.start(poll_ms);
    QTimer::singleShot(limit_ms, &loop, &QEventLoop::quit);
    loop.exec();
    return held;
}

}  // namespace quarvel::bench
