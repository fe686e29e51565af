#pragma once

// The processes a process has started that are still there, found by their name in /proc (Linux),
// whether a process of a given id is still there (a zombie counts: nobody has reaped it), a process
// held still for a test to look at, the processor time a process has taken, which a test bounds in
// place of the wall time a busy machine stretches, binding a child to one processor, a signal sent only
// to a child of the test's own, and whether a process ignores a signal.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <QThread>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <signal.h>
#include <sys/types.h>
#include <thread>
#include <time.h>

namespace vxtest {

// Sends the signal to a child the caller has not reaped yet: until it is reaped, its id stays its own (a
// zombie at worst), so nothing can have handed the id to another process. An id of 0 or less is never
// signalled: kill would reach every process of the test's group, ctest and its caller among them, or every
// process the test may signal. False when nothing was sent.
inline bool signalOwnChild(pid_t child, int signal)
{
    return child > 0 && ::kill(child, signal) == 0;
}

// Sends the signal to the run only while it is still running: once it has ended, QProcess gives its id
// as 0. Until QProcess, on this thread, has reaped the run, its id stays its own, so nothing between the
// look and the signal can hand the id to another process. False when nothing was sent.
inline bool signalOwnRun(QProcess& process, int signal)
{
    return process.state() == QProcess::Running && signalOwnChild(pid_t(process.processId()), signal);
}

// Whether the kernel drops `signal` as it is sent to the process (the process ignores it), as its status in
// /proc says; false once the process is gone.
inline bool ignoresSignal(pid_t pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:")) {
            bool number = false;
            const qulonglong ignored = line.mid(7).trimmed().toULongLong(&number, 16);
            return number && signal > 0 && signal <= 64 && (ignored >> (signal - 1)) & 1U;
        }
    }
    return false;
}

// Binds the calling process to the first processor it may run on, as on a machine of one processor
// (`taskset -c 0`): its pools then have one thread. For QProcess::setChildProcessModifier; the children
// it starts inherit the binding.
inline void bindToOneProcessor()
{
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            ::sched_setaffinity(0, sizeof(one), &one);
            return;
        }
    }
}

// The ids of the children of `parent` whose command name (at most 15 bytes) is `name`.
inline QList<pid_t> childProcesses(pid_t parent, const QByteArray& name)
{
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // it ended meanwhile
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so it ends at the last ')'.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() > 1 && line.mid(open + 1, close - open - 1) == name && fields.at(1).toInt() == parent)
            children.append(pid);
    }
    return children;
}

// Whether a drawing program (vellumix3d-draw) that `parent` started is still there.
inline bool drawingProgramRuns(pid_t parent)
{
    return !childProcesses(parent, "vellumix3d-draw").isEmpty();
}

inline bool processExists(pid_t pid)
{
    return QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The state letter of a /proc stat line ("pid (comm) S ..."), 0 when the line holds none.
inline char stateOfStatLine(const QByteArray& line)
{
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

// Whether every thread of the process is stopped (or has ended); false once the process is gone.
inline bool allThreadsStopped(pid_t pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        return false;
    for (const QString& thread : threads) {
        QFile stat(tasks + QLatin1Char('/') + thread + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // the thread ended meanwhile
        const char state = stateOfStatLine(stat.readAll());
        if (state != 'T' && state != 't' && state != 'Z' && state != 'X')
            return false;
    }
    return true;
}

// Binds the calling thread, and the threads it starts meanwhile, to one processor while it lives (when
// `bind` is set), as bindToOneProcessor binds a child: for work in the test's own process.
class OnOneProcessor
{
public:
    explicit OnOneProcessor(bool bind)
        : mBound(bind && ::sched_getaffinity(0, sizeof(mAllowed), &mAllowed) == 0)
    {
        if (mBound)
            bindToOneProcessor();
    }
    ~OnOneProcessor()
    {
        if (mBound)
            ::sched_setaffinity(0, sizeof(mAllowed), &mAllowed);
    }
    OnOneProcessor(const OnOneProcessor&) = delete;
    OnOneProcessor& operator=(const OnOneProcessor&) = delete;

private:
    cpu_set_t mAllowed{};
    bool mBound;
};

// Holds the process still: sends SIGSTOP and returns once every one of its threads has stopped, so that
// nothing it was in the middle of (a file half written) changes after the call. kill() returns as soon as
// the signal is queued, and a thread busy in the kernel or waiting for a processor stops only later.
// False when the process ended first.
inline bool holdStill(pid_t pid)
{
    if (!signalOwnChild(pid, SIGSTOP))
        return false;
    while (!allThreadsStopped(pid)) {
        if (!processExists(pid))
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

// The processor time the process has taken so far, in milliseconds; -1 once it is gone (or has ended and
// waits to be reaped) or cannot be read.
inline qint64 processorMilliseconds(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const char state = stateOfStatLine(stat.readAll());
    clockid_t clock{};
    timespec time{};
    if (state == 'Z' || state == 'X' || ::clock_getcpuclockid(pid, &clock) != 0 || ::clock_gettime(clock, &time) != 0)
        return -1;
    return qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// The first drawing program (vellumix3d-draw) a process starts, followed to its end on a thread of its
// own, so that a thread of the test's waiting for the program (a window that goes waits for its decode)
// holds nothing up: the processor time it was last seen to have taken. Looked at every few milliseconds,
// that is its whole time within one look, and never more: a bound on it shows that something ended the
// program before its own limit did.
class DrawingProgramWatch
{
public:
    explicit DrawingProgramWatch(pid_t parent)
        : mThread([this, parent] {
            pid_t program = -1;
            while (!mEnd.load()) {
                if (program <= 0) {
                    const QList<pid_t> programs = childProcesses(parent, "vellumix3d-draw");
                    program = programs.isEmpty() ? -1 : programs.first();
                }
                if (program > 0) {
                    const qint64 now = processorMilliseconds(program);
                    if (now < 0) {
                        mEnded.store(true);
                        return;
                    }
                    mMilliseconds.store(now);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        })
    {
    }

    ~DrawingProgramWatch()
    {
        mEnd.store(true);
        mThread.join();
    }

    DrawingProgramWatch(const DrawingProgramWatch&) = delete;
    DrawingProgramWatch& operator=(const DrawingProgramWatch&) = delete;

    // The processor time last seen, in milliseconds; -1 before the program was found.
    qint64 milliseconds() const { return mMilliseconds.load(); }
    // Whether the program was found and has ended since.
    bool ended() const { return mEnded.load(); }

private:
    std::atomic<qint64> mMilliseconds{-1};
    std::atomic<bool> mEnded{false};
    std::atomic<bool> mEnd{false};
    std::thread mThread;
};

} // namespace vxtest
