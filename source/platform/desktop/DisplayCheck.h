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
};

} // namespace vx
