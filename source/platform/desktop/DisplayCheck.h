#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace vx {

// Qt's X11 and Wayland platforms end the process with an abort when they find no display server, after
// the application object has begun; a program that shows windows asks this first and says so itself.
class DisplayCheck
{
public:
    // True when the platform Qt would load needs a display server and none is named. `platform` is the
    // value of "-platform" (empty when not given; QT_QPA_PLATFORM of the environment counts then), a
    // list separated by ";" that Qt tries in order, each name possibly followed by ":options";
    // `displayArgument` says whether "-display" named an X server. A platform that draws without a server
    // (offscreen, minimal, vnc, eglfs, linuxfb, ...) needs none, and neither does a list that falls back
    // to one.
    static bool displayMissing(const QString& platform, bool displayArgument, const QProcessEnvironment& environment);

    // The displays that are named but do not answer, in the order Qt would try them; empty when one of
    // them answers, when the platform draws without a server, or when none is named at all (that is
    // displayMissing's case). `display` is the value of "-display" (empty when not given). An X display
    // is asked for a connection as Qt's X11 platform would ask; a Wayland display is a socket, the name
    // in WAYLAND_DISPLAY ("wayland-0" when unset) below XDG_RUNTIME_DIR unless it is absolute, connected
    // to once. With no platform chosen every display that is named counts, as Qt picks by the session.
    static QStringList unreachableDisplays(const QString& platform, const QString& display,
                                           const QProcessEnvironment& environment);
};

} // namespace vx
