/*
 * Installs one handler for the stop signals, looking up each signal's present disposition first so
 * that an inherited ignore survives.
 */
#include "qel_tools/core/StopSignals.h"

#include <signal.h>

#include <initializer_list>

namespace vx {

void handleStopSignals(void (*handler)(int), bool brokenPipe)
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        if (signal == SIGPIPE && !brokenPipe)
            continue;
        struct sigaction inherited
        {
        };
        // With a null new action sigaction only queries; if the query fails, the handler is still
        // installed.
        if (signal != SIGTERM && sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

} // namespace vx
