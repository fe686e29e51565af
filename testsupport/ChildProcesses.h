#pragma once

// The processes a process has started that are still there, found by their name in /proc (Linux), and
// whether a process of a given id is still there (a zombie counts: nobody has reaped it).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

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

} // namespace vxtest
