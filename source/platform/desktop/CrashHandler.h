#pragma once

#include <QString>

namespace vx {

// Writes a crash log when the process dies of SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT: the file
// "<ApplicationName>_<epoch>.crash" in the per-user crash folder (always a new file, "..._<epoch>_<n>.crash"
// when the name is taken), holding the signal and a backtrace.
// The handler runs on an alternate stack, which every thread of the process is given as it starts, so
// that a stack overflow on any thread is logged too; it makes only async-signal-safe calls, and re-raises
// the signal afterwards so the process still ends as it would have.
namespace CrashHandler {

// The application's per-user folder in the XDG state location ($XDG_STATE_HOME, else ~/.local/state),
// which keeps its logs.
QString stateFolder(const QString& applicationName);

// The per-user folder of crash logs: "crashes" below the application's state folder.
QString crashLogFolder(const QString& applicationName);

// Creates the folder and installs the handler; the file name prefix is fixed now, since the handler
// cannot allocate. Calling it again replaces the prefix.
bool install(const QString& applicationName);

} // namespace CrashHandler

} // namespace vx
