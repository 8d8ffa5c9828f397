// A program whose first clock is a continuation's, still pending when the program ends: the
// statics go at exit in the reverse order of their making, and nothing may touch one already
// gone (the address sanitizer reports it).

#include <QCoreApplication>

#include "platform/runtime/continuation.h"
#include "platform/runtime/window_poster.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    quarvel::runtime::bind_window_thread();
    quarvel::runtime::Lifetime owner;
    quarvel::runtime::after(60000, owner.token(), [] {});
    quarvel::runtime::unbind_window_thread();
    return 0;
}
