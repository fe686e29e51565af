#include "qel_tools/core/GLogServer.h"

#include "qel_tools/core/GDebug.h"
#include "qel_tools/core/TerminalText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace vx {

GLogServer::GLogServer() = default;

// The output file is left open on purpose: records may still arrive from static destructors that run
// after this object is gone, and every record is flushed as it is written.
GLogServer::~GLogServer() = default;

void GLogServer::setGlobalLogLevel(int mask)
{
    GDebug::mGlobalLogLevel = mask;
}

void GLogServer::setLogLevelForFacility(const char* facility, int mask)
{
    const QString name = QString::fromUtf8(facility);
    QMutexLocker locker(&mMutex);
    mFacilityMasks.insert(name, mask);
}

int GLogServer::logLevelForFacility(const QString& facility) const
{
    QMutexLocker locker(&mMutex);
    return mFacilityMasks.value(facility, AllLevels);
}

bool GLogServer::canLog(const char* facility, int level)
{
    QString name = QString::fromUtf8(facility);
    QMutexLocker locker(&mMutex);
    mKnownFacilities.insert(name);
    // The first of the facility and its "/"-separated parents that has a mask decides.
    while (!name.isEmpty()) {
        const auto found = mFacilityMasks.constFind(name);
        if (found != mFacilityMasks.cend())
            return (found.value() & level) != 0;
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            break;
        name.truncate(slash);
    }
    const auto root = mFacilityMasks.constFind(QStringLiteral("/"));
    if (root != mFacilityMasks.cend())
        return (root.value() & level) != 0;
    return true;
}

QList<QString> GLogServer::knownFacilities() const
{
    QMutexLocker locker(&mMutex);
    return mKnownFacilities.values();
}

void GLogServer::addSuppression(const QString& text)
{
    mSuppressions.insert(text);
}

void GLogServer::setFacilityWidth(int width)
{
    mFacilityWidth = width;
}

bool GLogServer::setOutputFile(const QString& path)
{
    QMutexLocker locker(&mMutex);
    if (mOutput != stderr)
        fclose(mOutput);
    mOutput = fopen(QFile::encodeName(path).constData(), "w+");
    if (mOutput)
        return true;
    mOutput = stderr;
    return false;
}

bool GLogServer::appendTo(int descriptor)
{
    FILE* output = ::fdopen(descriptor, "a");
    if (!output) {
        const int cause = errno;
        ::close(descriptor);
        errno = cause;
        return false;
    }
    const QByteArray start = startLine();
    QMutexLocker locker(&mMutex);
    fwrite(start.constData(), 1, size_t(start.size()), output);
    if (mHolding) {
        if (mHeldLeftOut > 0) {
            mHeld += QStringLiteral("%1 | %2 records left out: more than %3 bytes were held\n")
                         .arg(recordHeader("GLogServer", 2), QString::number(mHeldLeftOut), QString::number(kHeldBytes))
                         .toUtf8();
        }
        fwrite(mHeld.constData(), 1, size_t(mHeld.size()), output);
        mHeld = QByteArray();
        mHeldLeftOut = 0;
        mHolding = false;
    }
    fflush(output);
    if (mOutput != stderr)
        fclose(mOutput);
    mOutput = output;
    return true;
}

void GLogServer::holdRecords()
{
    QMutexLocker locker(&mMutex);
    mHolding = true;
}

void GLogServer::dropHeld()
{
    QMutexLocker locker(&mMutex);
    mHeld = QByteArray();
    mHeldLeftOut = 0;
    mHolding = false;
}

QString GLogServer::levelName(int level)
{
    static const char* const names[8] = {"DEBG", "WARN", "", "CRIT", "", "", "", "FUNC"};
    if (level < 1 || level > 8)
        return QString();
    return QString::fromLatin1(names[level - 1]);
}

QByteArray GLogServer::startLine()
{
    const QString version = QCoreApplication::applicationVersion();
    const QString program = QCoreApplication::applicationName()
                            + (version.isEmpty() ? QString() : QLatin1Char(' ') + version);
    return QStringLiteral("LOG  | %1 | %2, process %3\n")
        .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'")),
             TerminalText::line(program), QString::number(QCoreApplication::applicationPid()))
        .toUtf8();
}

bool GLogServer::beginsAsLog(QByteArrayView start)
{
    // The start line, or a record: a log written before logs had a start line.
    static const QRegularExpression line(QStringLiteral("^(LOG  \\| \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC "
                                                        "|(DEBG|WARN|CRIT|FUNC|) \\| \\d\\d\\.\\d\\d\\d )\\| "));
    return line.match(QString::fromLatin1(start.first(std::min<qsizetype>(start.size(), 64)))).hasMatch();
}

QString GLogServer::recordHeader(const char* facility, int level) const
{
    // The multi-argument arg() inserts each field literally, so a "%2" inside a facility stays as it is.
    return QStringLiteral("%1 | %2 | %3")
        .arg(levelName(level), QTime::currentTime().toString(QStringLiteral("ss.zzz")),
             QString::fromUtf8(facility).rightJustified(mFacilityWidth, QLatin1Char(' ')));
}

void GLogServer::logMessage(const char* facility, int level, QString text)
{
    if (!mSuppressions.isEmpty() && mSuppressions.contains(text.trimmed()))
        return;

    const QString header = recordHeader(facility, level);
    // A record of several lines marks each further line as its continuation, so that a line feed (the
    // message's own or a name's) never starts a record of its own; every other control character is
    // escaped.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& each : lines)
        each = TerminalText::line(each);
    const QString line = header + QStringLiteral(" | ") + lines.join(QLatin1Char('\n') + header + QStringLiteral(" + "))
                         + QLatin1Char('\n');

    const QByteArray bytes = line.toUtf8();
    QMutexLocker locker(&mMutex);
    if (mHolding) {
        if (mHeld.size() + bytes.size() <= kHeldBytes)
            mHeld += bytes;
        else
            ++mHeldLeftOut;
        return;
    }
    // One fputs per record keeps the lines of records from different threads apart. The flush makes sure
    // a record written just before the process aborts (a fatal Qt message) reaches a log file.
    fputs(bytes.constData(), mOutput);
    fflush(mOutput);
}

GLogServer* theLogServer()
{
    static GLogServer server;
    return &server;
}

} // namespace vx
