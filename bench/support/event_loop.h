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

// Runs the event loop until `done` holds (looked at every millisecond) or `limit_ms` pass.
inline bool run_until(const std::function<bool()>& done, int limit_ms) {
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(limit_ms, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace quarvel::bench
