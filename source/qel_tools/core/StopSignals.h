#pragma once

namespace vx {

// The signals that ask a program to stop rather than kill it: SIGINT (Ctrl+C), SIGTERM, and SIGHUP,
// which a program started from a terminal gets when the terminal closes. `handler` is installed for
// each of them (with SA_RESTART); it may only do what a signal handler may.
void handleStopSignals(void (*handler)(int));

} // namespace vx
