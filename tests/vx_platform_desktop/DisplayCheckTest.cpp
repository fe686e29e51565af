/*
 * Tests the two questions asked about displays: whether a platform that needs a server has none
 * named, and which of the named displays do not answer. Both tests run through a table and build a
 * QProcessEnvironment for each row, so the environment of the test process itself stays as it is.
 * The second test needs real endpoints: a ListeningSocket plays a running compositor, while an
 * unused X display and a socket name without a file play the dead ones.
 */
#include "platform/desktop/DisplayCheck.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace vx;

// A platform list misses a display only if each entry needs a server: "wayland-egl;xcb" does,
// "xcb;vnc" does not, as vnc can still be used. Options after a colon, as in
// "minimal:enable_fonts", do not change the answer.
TEST(DisplayCheck, OnlyPlatformsThatNeedAServerMissOne)
{
    const struct
    {
        const char* platformSwitch;
        // Tells only that a display was given on the command line, not which one.
        bool displaySwitch;
        const char* environment; // "NAME=value" pairs separated by spaces
        bool missing;
    } cases[] = {
        {"", false, "", true},
        {"", false, "QT_QPA_PLATFORM=xcb", true},
        {"", false, "QT_QPA_PLATFORM=wayland-egl;xcb", true},
        {"", false, "QT_QPA_PLATFORM=offscreen", false},
        {"", false, "QT_QPA_PLATFORM=minimal:enable_fonts", false},
        {"", false, "QT_QPA_PLATFORM=eglfs", false},
        {"", false, "QT_QPA_PLATFORM=xcb;vnc", false},
        {"", false, "DISPLAY=:0", false},
        {"", false, "WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=wayland", false},
        // The switch wins over the environment, both ways.
        {"offscreen", false, "QT_QPA_PLATFORM=xcb", false},
        {"xcb", false, "QT_QPA_PLATFORM=offscreen", true},
        {"xcb", true, "", false},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        // The name is the text before the first "=", the value all that follows it. SkipEmptyParts
        // turns the empty string of a row into an empty environment.
        for (const QString& pair : QString::fromLatin1(c.environment).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        EXPECT_EQ(DisplayCheck::displayMissing(QString::fromLatin1(c.platformSwitch), c.displaySwitch, environment),
                  c.missing)
            << c.platformSwitch << " | " << c.environment;
    }
}

namespace {

// A Unix socket that accepts connections as a compositor's would, for as long as it lives.
class ListeningSocket
{
public:
    // Does not report failure itself: listening() stays false when the path is too long or a
    // system call fails, so the caller has to ask.
    explicit ListeningSocket(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        // A name as long as the array is refused too, since one byte must remain for the
        // terminating zero, which the zeroed address already holds.
        if (std::size_t(name.size()) >= sizeof(address.sun_path))
            return;
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        mFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The steps depend on each other and stop at the first failure. Once listen() succeeds,
        // the kernel completes connections by itself, so a client gets through although accept()
        // is never called.
        mListening = mFd >= 0 && ::bind(mFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
                     && ::listen(mFd, 4) == 0;
    }
    // Closing leaves the socket's file in place; it goes with the temporary folder.
    ~ListeningSocket()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    // A copy would close the same descriptor a second time.
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool listening() const { return mListening; }

private:
    int mFd = -1;
    bool mListening = false;
};

// The pattern of a runtime folder whose sockets' names the system takes (107 bytes at the most): in the
// temporary folder where they fit, else in /tmp, as Qt's own runtime folder is.
QString runtimeFolderPattern()
{
    // Measured with the socket name that is bound there. The six X are replaced by as many
    // characters, so the length is final: the pattern and socket name add 24 bytes, and with an
    // array of 108 bytes a temporary path of up to 83 still fits.
    const QString pattern = QDir::tempPath() + QStringLiteral("/vx-run-XXXXXX");
    return QFile::encodeName(pattern + QStringLiteral("/vx-live-0")).size() < qsizetype(sizeof(sockaddr_un::sun_path))
               ? pattern
               : QStringLiteral("/tmp/vx-run-XXXXXX");
}

} // namespace

// A named display that does not answer would end in Qt's abort: each one is found before, and a display
// that answers, or a platform that needs none, clears the way.
TEST(DisplayCheck, NamedDisplaysThatDoNotAnswerAreNamed)
{
    QTemporaryDir runtime(runtimeFolderPattern());
    ASSERT_TRUE(runtime.isValid());
    // Declared after the folder, so it is closed before the folder is removed.
    ListeningSocket compositor(runtime.filePath(QStringLiteral("vx-live-0")));
    ASSERT_TRUE(compositor.listening());
    const QString deadX = vxtest::unusedXDisplay();
    const QString liveSocket = runtime.filePath(QStringLiteral("vx-live-0"));

    const struct
    {
        const char* name;
        QString platform;
        QString display;
        // A list rather than one string split at spaces, so that a temporary path with a space in
        // it stays whole.
        QStringList environment; // "NAME=value"
        // The order counts in the comparison: the X display comes before the Wayland one. One
        // display that answers empties the list, even if the other is dead. Without
        // WAYLAND_DISPLAY the name reported is "wayland-0".
        QStringList unreachable;
    } cases[] = {
        {"X display left from an earlier login", {}, {}, {QStringLiteral("DISPLAY=") + deadX}, {deadX}},
        {"-display wins over DISPLAY", {}, deadX, {QStringLiteral("DISPLAY=:0")}, {deadX}},
        {"Wayland socket without its compositor",
         {},
         {},
         {QStringLiteral("WAYLAND_DISPLAY=vx-dead-0"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()},
         {QStringLiteral("vx-dead-0")}},
        {"Wayland without a runtime folder", QStringLiteral("wayland"), {}, {}, {QStringLiteral("wayland-0")}},
        {"a compositor that answers",
         {},
         {},
         {QStringLiteral("WAYLAND_DISPLAY=vx-live-0"), QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()},
         {}},
        {"a compositor named by its path",
         QStringLiteral("wayland-egl"),
         {},
         {QStringLiteral("WAYLAND_DISPLAY=") + liveSocket},
         {}},
        {"both named, one answers",
         {},
         {},
         {QStringLiteral("DISPLAY=") + deadX, QStringLiteral("WAYLAND_DISPLAY=") + liveSocket},
         {}},
        {"both named, none answers",
         {},
         {},
         {QStringLiteral("DISPLAY=") + deadX, QStringLiteral("WAYLAND_DISPLAY=vx-dead-0"),
          QStringLiteral("XDG_RUNTIME_DIR=") + runtime.path()},
         {deadX, QStringLiteral("vx-dead-0")}},
        {"a fallback that draws without a server",
         QStringLiteral("xcb;offscreen"),
         {},
         {QStringLiteral("DISPLAY=") + deadX},
         {}},
        {"offscreen chosen in the environment",
         {},
         {},
         {QStringLiteral("DISPLAY=") + deadX, QStringLiteral("QT_QPA_PLATFORM=offscreen")},
         {}},
        {"nothing named is the missing display's case", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        for (const QString& pair : c.environment)
            environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        const QStringList unreachable = DisplayCheck::unreachableDisplays(c.platform, c.display, environment);
        EXPECT_EQ(unreachable, c.unreachable) << c.name << ": " << qPrintable(unreachable.join(QLatin1Char(' ')));
    }
}
