#pragma once

#include <QByteArray>
#include <QFile>

// The process's peak resident memory, as Linux keeps it (VmHWM), for a test whose behaviour is that
// outside input is held within a bound however large it is.
class PeakMemory
{
public:
    // Starts the peak afresh at the memory resident now; false where the system cannot.
    static bool reset()
    {
        QFile file(QStringLiteral("/proc/self/clear_refs"));
        return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
    }

    // The peak since the last reset, in bytes; -1 where it cannot be read.
    static qint64 bytes() { return statusBytes("VmHWM:"); }
    // The memory resident now, in bytes; -1 where it cannot be read.
    static qint64 residentBytes() { return statusBytes("VmRSS:"); }

private:
    static qint64 statusBytes(const QByteArray& field)
    {
        QFile file(QStringLiteral("/proc/self/status"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            if (line.startsWith(field))
                return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
        return -1;
    }
};
