#pragma once

namespace vx {

// The signals that ask a program to stop rather than kill it: SIGINT (Ctrl+C), SIGTERM, and SIGHUP,
// which a program started from a terminal gets when the terminal closes. `handler` is installed for
// each of them (with SA_RESTART); it may only do what a signal handler may. With `brokenPipe` also for
// SIGPIPE, which a program gets when the reader of its output has gone (a pipe into `head -1`): the
// program then stops as it does on the others rather than die where it is, and the write fails.
//
// A signal the program's parent set to be ignored stays ignored, as shell tools keep it: `nohup`
// ignores SIGHUP so that a run goes on when its terminal goes away, a shell ignores SIGINT for a
// command it started with `&`. SIGTERM is always handled, so that a run can still be asked to stop.
void handleStopSignals(void (*handler)(int), bool brokenPipe = false);

} // namespace vx
