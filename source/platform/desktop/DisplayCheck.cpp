/*
 * Finds out whether the display server that Qt would need is unnamed or does not answer. Both
 * checks reduce the platform choice to bare names and sort them into X11, Wayland and the rest;
 * one name of the last kind gives the all-clear, as it needs no server. The first check only reads
 * settings, while the second really connects to each candidate in turn until one answers, and
 * closes every connection at once. No state is kept between calls.
 */
#include "platform/desktop/DisplayCheck.h"

#include <QFile>
#include <QStringList>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace vx {

namespace {

// The platform names of the choice, without their ":options"; empty for no choice.
QStringList platformNames(const QString& platform, const QProcessEnvironment& environment)
{
    // A platform passed in hides QT_QPA_PLATFORM entirely; the two lists are not merged. For
    // "xcb:a=1;offscreen" the names are xcb and offscreen.
    const QString chosen = platform.isEmpty() ? environment.value(QStringLiteral("QT_QPA_PLATFORM")) : platform;
    QStringList names;
    for (const QString& entry : chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        names.append(entry.section(QLatin1Char(':'), 0, 0).trimmed());
    return names;
}

bool isX11(const QString& name)
{
    return name == QLatin1String("xcb");
}

bool isWayland(const QString& name)
{
    return name.startsWith(QLatin1String("wayland"));
}

bool xDisplayAnswers(const QString& display)
{
    xcb_connection_t* connection = xcb_connect(QFile::encodeName(display).constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, so the error state has to be
    // asked for, and the object must be disconnected in either case.
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
}

bool waylandDisplayAnswers(const QString& socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    // A path that fills sun_path would leave no room for the terminating zero, which the zeroed
    // structure supplies for shorter ones.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answers = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return answers;
}

} // namespace

bool DisplayCheck::displayMissing(const QString& platform, bool displayArgument, const QProcessEnvironment& environment)
{
    if (displayArgument || !environment.value(QStringLiteral("DISPLAY")).isEmpty()
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return false;
    // Without a choice Qt takes its default, X11 here (or Wayland in a Wayland session): both need a server.
    for (const QString& name : platformNames(platform, environment)) {
        if (!isX11(name) && !isWayland(name))
            return false;
    }
    return true;
}

QStringList DisplayCheck::unreachableDisplays(const QString& platform, const QString& display,
                                              const QProcessEnvironment& environment)
{
    const QString xDisplay = display.isEmpty() ? environment.value(QStringLiteral("DISPLAY")) : display;
    const QString waylandName = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    QStringList names = platformNames(platform, environment);
    // With DISPLAY=:0, WAYLAND_DISPLAY=wayland-1 and no platform chosen, both are tried in that
    // order; if neither answers, the result is ":0" and "wayland-1".
    if (names.isEmpty()) {
        if (!xDisplay.isEmpty())
            names.append(QStringLiteral("xcb"));
        if (!waylandName.isEmpty())
            names.append(QStringLiteral("wayland"));
    }
    QStringList unreachable;
    for (const QString& name : std::as_const(names)) {
        if (isX11(name)) {
            // An X platform without a display name is displayMissing's case, not an unreachable display.
            if (xDisplay.isEmpty())
                continue;
            if (xDisplayAnswers(xDisplay))
                return {};
            unreachable.append(xDisplay);
        } else if (isWayland(name)) {
            const QString socket = waylandName.isEmpty() ? QStringLiteral("wayland-0") : waylandName;
            const QString folder = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
            const bool absolute = socket.startsWith(QLatin1Char('/'));
            // A relative socket name without XDG_RUNTIME_DIR leads nowhere, so it is reported as
            // unreachable without an attempt to connect.
            if ((absolute || !folder.isEmpty())
                && waylandDisplayAnswers(absolute ? socket : folder + QLatin1Char('/') + socket))
                return {};
            unreachable.append(socket);
        } else {
            return {};
        }
    }
    // Two platform names can lead to one display: "wayland;wayland-egl" fails twice on the same
    // socket.
    unreachable.removeDuplicates();
    return unreachable;
}

} // namespace vx
