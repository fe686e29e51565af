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
#include <cstring>

#include <fcntl.h>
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
    FILE* output = fopen(QFile::encodeName(path).constData(), "w+");
    switchOutput(output ? output : stderr, path);
    return output != nullptr;
}

void GLogServer::switchOutput(FILE* output, const QString& path)
{
    if (mOutput != stderr && mOutput != output)
        fclose(mOutput);
    mOutput = output;
    mOutputPath = path;
    mFailureSaid = false;
}

bool GLogServer::appendTo(int descriptor, const QString& path, StartLine start)
{
    FILE* output = ::fdopen(descriptor, "a");
    if (!output) {
        const int cause = errno;
        ::close(descriptor);
        errno = cause;
        return false;
    }
    // The first cause stands: a failed write leaves the flush after it failing as well.
    int cause = 0;
    const auto write = [output, &cause](const QByteArray& bytes) {
        if (cause == 0 && fwrite(bytes.constData(), 1, size_t(bytes.size()), output) != size_t(bytes.size()))
            cause = errno;
    };
    if (start == StartLine::Append)
        write(startLine());
    QMutexLocker locker(&mMutex);
    if (mHolding) {
        if (mHeldLeftOut > 0) {
            mHeld += QStringLiteral("%1 | %2 records left out: more than %3 bytes were held\n")
                         .arg(recordHeader("GLogServer", 2), QString::number(mHeldLeftOut), QString::number(kHeldBytes))
                         .toUtf8();
        }
        write(mHeld);
        mHeld = QByteArray();
        mHeldLeftOut = 0;
        mHolding = false;
    }
    if (fflush(output) != 0 && cause == 0)
        cause = errno;
    if (cause != 0) {
        fclose(output);
        errno = cause;
        return false;
    }
    switchOutput(output, path);
    return true;
}

bool GLogServer::startAnew(int descriptor)
{
    const QByteArray start = startLine();
    // A write at an offset goes to the end of a file open for appending, whatever the offset.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ((flags & O_APPEND) != 0 && ::fcntl(descriptor, F_SETFL, flags & ~O_APPEND) != 0))
        return false;
    qsizetype done = 0;
    while (done < start.size()) {
        const ssize_t written = ::pwrite(descriptor, start.constData() + done, size_t(start.size() - done),
                                         off_t(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += written;
    }
    const bool whole = done == start.size() && ::ftruncate(descriptor, off_t(done)) == 0;
    const int cause = errno;
    if ((flags & O_APPEND) != 0)
        ::fcntl(descriptor, F_SETFL, flags);
    errno = cause;
    return whole;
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
    QString failure;
    {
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
        const bool written = fputs(bytes.constData(), mOutput) >= 0 && fflush(mOutput) == 0;
        // A log lost on a full disk is said, once; standard error is where it would be said.
        if (!written && mOutput != stderr && !mFailureSaid) {
            mFailureSaid = true;
            failure = failureLine(mOutputPath, errno);
        }
    }
    if (!failure.isEmpty())
        TerminalText::print(stderr, {failure});
}

QString GLogServer::failureLine(const QString& path, int cause)
{
    return QStringLiteral("%1: the log %2 cannot be written: %3; records from here on may be missing")
        .arg(QString::fromLocal8Bit(program_invocation_short_name), TerminalText::shownName(path),
             QString::fromLocal8Bit(std::strerror(cause)));
}

GLogServer* theLogServer()
{
    static GLogServer server;
    return &server;
}

} // namespace vx
