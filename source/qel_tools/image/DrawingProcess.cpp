#include "qel_tools/image/DrawingProcess.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/LentPoolPlace.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/SvgDrawing.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace vx {

namespace QtUniversalImageLoader {

namespace {

constexpr char kMagic[8] = {'v', 'x', 'd', 'r', 'a', 'w', '2', '\n'};
// How often the parent asks the stop check while the drawing program works.
constexpr int kPollMilliseconds = 10;
// The processor time a drawing program gains, at the least, to count as progress: a scheduler tick or
// so. A program blocked on something gains next to none; one that draws gains this many times a
// second even on a core crowded by other work.
constexpr qint64 kProgressMicroseconds = 10000;

void putInteger(QByteArray& bytes, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

quint64 integer(const char* bytes, int size)
{
    quint64 value = 0;
    for (int i = 0; i < size; ++i)
        value |= quint64(uchar(bytes[i])) << (8 * i);
    return value;
}

// The drawing programs running in this process, at most maxDrawingsAtOnce(); a drawing holds its
// turn from before its program starts until it has been reaped.
class DrawingTurn
{
public:
    // Waits for a turn, asking the stop check every poll.
    explicit DrawingTurn(const IAbortCheck* stop)
    {
        std::unique_lock<std::mutex> lock(mutex());
        while (running() >= maxDrawingsAtOnce()) {
            ended().wait_for(lock, std::chrono::milliseconds(kPollMilliseconds));
            if (stop && stop->shouldAbort() != 0)
                throw AbortedError();
        }
        ++running();
    }

    ~DrawingTurn()
    {
        std::unique_lock<std::mutex> lock(mutex());
        --running();
        ended().notify_one();
    }

    DrawingTurn(const DrawingTurn&) = delete;
    DrawingTurn& operator=(const DrawingTurn&) = delete;

private:
    static std::mutex& mutex()
    {
        static std::mutex theMutex;
        return theMutex;
    }
    static std::condition_variable& ended()
    {
        static std::condition_variable theCondition;
        return theCondition;
    }
    static int& running()
    {
        static int theCount = 0;
        return theCount;
    }
};

// The drawing program, started in a process group of its own (a Ctrl+C at the terminal is the parent's
// to answer), killed and reaped when it goes out of scope before it ended; its processor time is added
// to the account, when there is one, as it is reaped.
class DrawingChild
{
public:
    DrawingChild(const QString& program, const QString& failure, DrawingAccount* account)
        : mAccount(account)
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            throw Error(failure
                        + QStringLiteral("the drawing program cannot be started (%1)")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
        mSocket = ends[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        // Qt's warnings about the drawing are not the program's output.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE, SIGXCPU, SIGHUP})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        const QByteArray path = QFile::encodeName(program);
        char* arguments[] = {const_cast<char*>(path.constData()), nullptr};
        const int status = ::posix_spawn(&mPid, path.constData(), &actions, &attributes, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(ends[1]);
        if (status != 0) {
            ::close(mSocket);
            throw Error(failure
                        + QStringLiteral("the drawing program %1 cannot be started (%2)")
                              .arg(TerminalText::shownName(program), QString::fromLocal8Bit(std::strerror(status))));
        }
        ::fcntl(mSocket, F_SETFL, ::fcntl(mSocket, F_GETFL) | O_NONBLOCK);
        if (::clock_getcpuclockid(mPid, &mClock) == 0)
            mHasClock = true;
    }

    ~DrawingChild()
    {
        if (mPid > 0) {
            ::kill(mPid, SIGKILL);
            reap();
        }
        ::close(mSocket);
    }

    DrawingChild(const DrawingChild&) = delete;
    DrawingChild& operator=(const DrawingChild&) = delete;

    int socket() const { return mSocket; }

    // The processor time the program has taken so far, or -1 when it cannot be read.
    qint64 processorMicroseconds() const
    {
        timespec time{};
        if (!mHasClock || ::clock_gettime(mClock, &time) != 0)
            return -1;
        return qint64(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
    }

    // The child's end: its wait status once it has ended (after its answer broke off).
    int reap()
    {
        int status = 0;
        rusage usage{};
        while (::wait4(mPid, &status, 0, &usage) < 0 && errno == EINTR) { }
        mPid = -1;
        const auto microseconds = [](const timeval& time) { return qint64(time.tv_sec) * 1000000 + time.tv_usec; };
        mUsedMicroseconds = microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
        if (mAccount)
            mAccount->add(mUsedMicroseconds);
        return status;
    }

    // The processor time the reaped program took.
    qint64 usedMicroseconds() const { return mUsedMicroseconds; }

private:
    DrawingAccount* mAccount;
    pid_t mPid = -1;
    int mSocket = -1;
    clockid_t mClock{};
    bool mHasClock = false;
    qint64 mUsedMicroseconds = 0;
};

// Whether the program made progress since it was last seen to: gained processor time or answered.
// A program that makes none for the stall limit is ended; one that draws is judged by its processor
// time alone, which its own limit bounds, so a busy machine slows a drawing without failing it.
class StallWatch
{
public:
    explicit StallWatch(const DrawingChild& child)
        : mChild(child)
        , mSeen(child.processorMicroseconds())
    {
        mSinceProgress.start();
    }

    void answered() { mSinceProgress.restart(); }

    // True once the program has made no progress for `seconds`.
    bool stalled(int seconds)
    {
        const qint64 now = mChild.processorMicroseconds();
        if (now >= 0 && (mSeen < 0 || now - mSeen >= kProgressMicroseconds)) {
            mSeen = now;
            mSinceProgress.restart();
        }
        return mSinceProgress.elapsed() > qint64(seconds) * 1000;
    }

private:
    const DrawingChild& mChild;
    qint64 mSeen;
    QElapsedTimer mSinceProgress;
};

std::atomic<int> theStallSeconds{kDrawingStallSeconds};

QString tooCostly()
{
    return QStringLiteral("the drawing took more than %1 seconds of processor time to draw, more than a texture may "
                          "take")
        .arg(kDrawingCpuSeconds);
}

QString stalled(int seconds)
{
    return QStringLiteral("the drawing program stalled: it made no progress for %1 seconds while drawing it")
        .arg(seconds);
}

QString tooMuchMemory()
{
    return QStringLiteral("the drawing takes more than %1 MiB of memory to draw").arg(kDrawingMemoryBytes >> 20);
}

// Reads the answer as it comes, never more than its records hold.
class Answer
{
public:
    Answer(const QString& fileName, qint64 fileBytes, const QString& failure)
        : mFileName(fileName)
        , mFileBytes(fileBytes)
        , mFailure(failure)
    {
    }

    bool done() const { return mDone; }
    QImage image() const { return mImage; }

    // Where the next bytes go, and how many are wanted.
    char* target() { return mPixels ? reinterpret_cast<char*>(mImage.bits()) + mFilled : mHeader + mFilled; }
    qint64 wanted() const { return mWanted - mFilled; }

    // `count` bytes arrived at target().
    void received(qint64 count)
    {
        mFilled += count;
        if (mFilled < mWanted)
            return;
        if (mPixels) {
            mDone = true;
            return;
        }
        advance();
    }

private:
    void expect(qint64 count)
    {
        mWanted = count;
        mFilled = 0;
    }

    void advance()
    {
        switch (mState) {
        case Kind:
            switch (mHeader[0]) {
            case 'S':
                mState = Size;
                expect(8);
                return;
            case 'P':
                if (mImage.isNull())
                    break;
                mPixels = true;
                expect(mImage.sizeInBytes());
                return;
            case 'E':
                mState = Cause;
                expect(9);
                return;
            }
            throw Error(mFailure + QStringLiteral("the drawing program answered out of turn"));
        case Size: {
            const qint64 width = qint32(integer(mHeader, 4));
            const qint64 height = qint32(integer(mHeader + 4, 4));
            if (!mImage.isNull() || width <= 0 || height <= 0)
                throw Error(mFailure + QStringLiteral("the drawing program answered out of turn"));
            // Refuses a side past kMaxDrawingSide, or pixels past the budget, with the size against the limit.
            checkDecodedSize(mFileName, QSize(int(width), int(height)), mFileBytes, true);
            mImage = QImage(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
            if (mImage.isNull())
                throw OutOfMemoryError();
            mState = Kind;
            expect(1);
            return;
        }
        case Cause:
            throw Error(mFailure + causeText(uchar(mHeader[0]), integer(mHeader + 1, 8)));
        }
    }

    // The parent's own words for a cause the program answered; its count is only ever printed as a number.
    QString causeText(uchar cause, quint64 count) const
    {
        switch (DrawingCause(cause)) {
        case DrawingCause::Refused:
            if (count > quint64(kMaxDrawingPaintedPixels) && count <= quint64(std::numeric_limits<qint64>::max()))
                return overPaintCause(qint64(count));
            return QStringLiteral("the drawing program refused the drawing on its own check");
        case DrawingCause::Memory:
            return tooMuchMemory();
        case DrawingCause::Unreadable:
            return QStringLiteral("Qt's renderer cannot read the drawing");
        case DrawingCause::OtherSize:
            return QStringLiteral("the drawing was drawn at another size than it states");
        }
        throw Error(mFailure + QStringLiteral("the drawing program answered out of turn"));
    }

    enum State
    {
        Kind,
        Size,
        Cause
    };

    QString mFileName;
    qint64 mFileBytes;
    QString mFailure;
    State mState = Kind;
    char mHeader[9] = {};
    qint64 mWanted = 1;
    qint64 mFilled = 0;
    bool mPixels = false;
    bool mDone = false;
    QImage mImage;
};

// Writes all of `bytes` to a blocking descriptor; false once the reader is gone.
bool writeAll(int fd, const char* bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, std::size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// Reads exactly `size` bytes; false at the end of the input or on an error.
bool readAll(int fd, char* bytes, qint64 size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, std::size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= got;
    }
    return true;
}

bool sendCause(int output, DrawingCause cause, qint64 count = 0)
{
    QByteArray record("E");
    putInteger(record, quint64(cause), 1);
    putInteger(record, quint64(count), 8);
    return writeAll(output, record.constData(), record.size());
}

bool sendSize(int output, const QSize& size)
{
    QByteArray record("S");
    putInteger(record, quint64(quint32(size.width())), 4);
    putInteger(record, quint64(quint32(size.height())), 4);
    return writeAll(output, record.constData(), record.size());
}

bool sendPixels(int output, const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return writeAll(output, "P", 1)
           && writeAll(output, reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
}

// The drawing as the program draws it: by the renderer the check loaded, or, where that renderer
// could not take it, by Qt's image reader, which then says why.
bool draw(int output, const QByteArray& text)
{
    const CheckedDrawing checked = checkDrawing(text, QString());
    if (checked.renderer) {
        if (!sendSize(output, checked.size))
            return false;
        return sendPixels(output, drawCheckedDrawing(checked));
    }
    QByteArray bytes = checked.text;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    const QSize size = reader.size();
    if (size.isValid() && !sendSize(output, size))
        return false;
    QImage image;
    if (!reader.read(&image))
        return sendCause(output, DrawingCause::Unreadable);
    if (!size.isValid() && !sendSize(output, image.size()))
        return false;
    if (size.isValid() && image.size() != size)
        return sendCause(output, DrawingCause::OtherSize);
    return sendPixels(output, image);
}

} // namespace

QString drawingProgram()
{
    const QString named = qEnvironmentVariable(kDrawingProgramVariable);
    if (!named.isEmpty())
        return named;
    const QString folder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    for (const QString& relative :
         {QStringLiteral("vellumix3d-draw"), QStringLiteral("../libexec/vellumix3d/vellumix3d-draw")}) {
        const QFileInfo candidate(QDir(folder).filePath(relative));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return QString();
}

int drawingStallSeconds()
{
    return theStallSeconds.load();
}

void setDrawingStallSeconds(int seconds)
{
    theStallSeconds.store(std::max(1, seconds));
}

int maxDrawingsAtOnce()
{
    static const int count = [] {
        const qint64 memory = qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
        return int(std::clamp<qint64>(memory / 2 / kDrawingMemoryBytes, 1, 1024));
    }();
    return count;
}

QImage drawInOwnProcess(const QByteArray& text, const QString& fileName, const QString& failure,
                        const IAbortCheck* stop, DrawingAccount* account)
{
    throwIfAborted(stop);
    const QString program = drawingProgram();
    if (program.isEmpty())
        throw Error(failure
                    + QStringLiteral("the drawing program vellumix3d-draw is not installed beside this program"));
    QByteArray request(kMagic, sizeof kMagic);
    putInteger(request, quint64(text.size()), 8);
    request += text;

    const auto spent = [&] {
        if (account && account->spent()) {
            throw DrawingTimeSpent(failure
                                   + QStringLiteral("the drawings of this run took more than %1 seconds of processor "
                                                    "time together, more than a run may take")
                                         .arg(kRunDrawingCpuSeconds));
        }
    };
    spent();
    // The drawing is drawn in another process, which this thread only waits for: a pool thread lends its
    // place meanwhile, as the window's painting hands the pieces of its large fills to the same pool and
    // waits for them (with one processor the pool has one thread, and the window would wait for the
    // drawing, a stop signal's end with it).
    const LentPoolPlace lent;
    const DrawingTurn turn(stop);
    // The drawings drawn while this one waited may have spent the run's time.
    spent();
    DrawingChild child(program, failure, account);
    StallWatch watch(child);
    const int stallSeconds = drawingStallSeconds();
    Answer answer(fileName, text.size(), failure);
    qint64 sent = 0;
    while (!answer.done()) {
        throwIfAborted(stop);
        if (watch.stalled(stallSeconds))
            throw Error(failure + stalled(stallSeconds));
        pollfd watched{child.socket(), short(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
        const int ready = ::poll(&watched, 1, kPollMilliseconds);
        if (ready < 0 && errno != EINTR)
            throw Error(failure
                        + QStringLiteral("the drawing program cannot be heard (%1)")
                              .arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (ready <= 0)
            continue;
        if ((watched.revents & POLLOUT) != 0) {
            const ssize_t written = ::send(child.socket(), request.constData() + sent,
                                           std::size_t(request.size() - sent), MSG_NOSIGNAL);
            if (written > 0)
                sent += written;
        }
        if ((watched.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        const ssize_t got = ::read(child.socket(), answer.target(), std::size_t(answer.wanted()));
        if (got > 0) {
            watch.answered();
            answer.received(got);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // The answer broke off: the program ended without finishing it.
        const int status = child.reap();
        // Past its soft limit the kernel sends SIGXCPU, past the hard one a second later SIGKILL; a
        // SIGKILL from anywhere else (the memory killer, a user) is not the drawing's cost.
        if (WIFSIGNALED(status)
            && (WTERMSIG(status) == SIGXCPU
                || (WTERMSIG(status) == SIGKILL && child.usedMicroseconds() >= qint64(kDrawingCpuSeconds) * 1000000)))
            throw Error(failure + tooCostly());
        if (WIFSIGNALED(status)) {
            throw Error(failure
                        + QStringLiteral("the drawing program ended with signal %1 while drawing it (it may "
                                         "take no more than %2 MiB of memory)")
                              .arg(QString::number(WTERMSIG(status)), QString::number(kDrawingMemoryBytes >> 20)));
        }
        throw Error(failure
                    + QStringLiteral("the drawing program ended with status %1 without drawing it")
                          .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    }
    return answer.image();
}

int serveDrawing(int input, int output)
{
    char header[16];
    if (!readAll(input, header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return 2;
    const quint64 length = integer(header + 8, 8);
    if (length > quint64(kMaxDrawingTextBytes))
        return 2;
    QByteArray text(qsizetype(length), Qt::Uninitialized);
    if (!readAll(input, text.data(), text.size()))
        return 2;
    try {
        return draw(output, text) ? 0 : 1;
    } catch (const DrawingPaintsTooMuch& error) {
        return sendCause(output, DrawingCause::Refused, error.paintedPixels()) ? 0 : 1;
    } catch (const Error&) {
        return sendCause(output, DrawingCause::Refused) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return sendCause(output, DrawingCause::Memory) ? 0 : 1;
    }
}

} // namespace QtUniversalImageLoader

} // namespace vx
