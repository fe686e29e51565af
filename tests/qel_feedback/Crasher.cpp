// Installs the crash handler for the application name given as the first argument and dies as the second
// says: "abort" (the default), "overflow" (the stack, on the main thread) or "overflow-on-pool" (the stack
// of a thread of Qt's pool, as a recursive parse would).
#include "platform/desktop/CrashHandler.h"

#include <QString>
#include <QThreadPool>

#include <cstdlib>
#include <cstring>

using namespace vx;

namespace {

// Recurses until the stack runs out; the frame's buffer, used after the call, keeps it from being a loop.
int overflowStack(int depth)
{
    if (depth < 0)
        return 0;
    volatile char frame[256];
    frame[depth % sizeof(frame)] = char(depth);
    return overflowStack(depth + 1) + frame[(depth + 1) % sizeof(frame)];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || !CrashHandler::install(QString::fromLocal8Bit(argv[1])))
        return 2;
    const char* how = argc > 2 ? argv[2] : "abort";
    if (std::strcmp(how, "overflow") == 0)
        return overflowStack(0);
    if (std::strcmp(how, "overflow-on-pool") == 0) {
        QThreadPool::globalInstance()->start([] { overflowStack(0); });
        QThreadPool::globalInstance()->waitForDone();
        return 3;
    }
    std::abort();
}
