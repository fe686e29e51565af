#include "platform/desktop/DisplayCheck.h"

#include <QStringList>

namespace vx {

bool DisplayCheck::displayMissing(const QString& platform, bool displayArgument, const QProcessEnvironment& environment)
{
    if (displayArgument || !environment.value(QStringLiteral("DISPLAY")).isEmpty()
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return false;
    const QString chosen = platform.isEmpty() ? environment.value(QStringLiteral("QT_QPA_PLATFORM")) : platform;
    // Without a choice Qt takes its default, X11 here (or Wayland in a Wayland session): both need a server.
    const QStringList names = chosen.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& entry : names) {
        const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
        if (name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland")))
            return false;
    }
    return true;
}

} // namespace vx
