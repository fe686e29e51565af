#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/types.h>
#include <unistd.h>

namespace filetest {

// Writes a file (and its folders) without the code under test.
inline void put(const QString& path, const QByteArray& data = QByteArray("x"))
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
}

inline QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Permission checks do not apply to root, and the tests may run as root: while this object lives,
// the process acts as the unprivileged user "nobody" (the real user id stays, so it can switch back).
// Folders the tests use must be reachable by that user.
class Unprivileged
{
public:
    Unprivileged()
    {
        if (::geteuid() == 0)
            mSwitched = ::setegid(65534) == 0 && ::seteuid(65534) == 0;
    }
    ~Unprivileged()
    {
        if (mSwitched) {
            [[maybe_unused]] const int a = ::seteuid(0);
            [[maybe_unused]] const int b = ::setegid(0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

private:
    bool mSwitched = false;
};

} // namespace filetest
