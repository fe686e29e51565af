#pragma once

#include "qel_tools/core/GLogServer.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

using namespace vx;

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Sends the records of a log server (theLogServer() unless given) to a temporary file for the lifetime of the object,
// then back to standard error (a path in a missing folder cannot be opened, which returns the output there).
class LogCapture
{
public:
    static constexpr int Width = 20;
    // "DEBG | ss.zzz | " and the facility column of Width, then " | ".
    static constexpr int HeaderLength = 4 + 3 + 6 + 3 + Width + 3;

    explicit LogCapture(GLogServer* server = theLogServer())
        : mServer(server)
    {
        mServer->setFacilityWidth(Width);
        mServer->setOutputFile(path());
    }
    ~LogCapture() { mServer->setOutputFile(mDir.filePath(QStringLiteral("missing/log.txt"))); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QString path() const { return mDir.filePath(QStringLiteral("log.txt")); }

    // Every line written so far, without line ends.
    QStringList lines() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList result = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!result.isEmpty() && result.last().isEmpty())
            result.removeLast();
        return result;
    }

    // The record texts of one-line records with a 4-letter level and a facility within the column.
    QStringList texts() const
    {
        QStringList result;
        for (const QString& line : lines())
            result.append(line.mid(HeaderLength));
        return result;
    }

private:
    GLogServer* mServer;
    QTemporaryDir mDir;
};
