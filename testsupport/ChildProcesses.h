#pragma once

// The processes a process has started that are still there, found by their name in /proc (Linux),
// whether a process of a given id is still there (a zombie counts: nobody has reaped it), and a process
// held still for a test to look at.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <QThread>

#include <csignal>
#include <signal.h>
#include <sys/types.h>

namespace vxtest {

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

// Holds the process still: sends SIGSTOP and returns once every one of its threads has stopped, so that
// nothing it was in the middle of (a file half written) changes after the call. kill() returns as soon as
// the signal is queued, and a thread busy in the kernel or waiting for a processor stops only later.
// False when the process ended first.
inline bool holdStill(pid_t pid)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    while (!allThreadsStopped(pid)) {
        if (!processExists(pid))
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace vxtest
