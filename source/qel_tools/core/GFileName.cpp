#include "qel_tools/core/GFileName.h"

namespace vx {

int GFileName::registerMetaType()
{
    static const int id = qRegisterMetaType<GFileName>("GFileName");
    return id;
}

QString relativeFileName(const QDir& baseDir, const QString& fileName)
{
    if (fileName.isEmpty())
        return QString();
    const QString relative = baseDir.relativeFilePath(fileName);
    if (relative.isEmpty() || relative == QLatin1String("."))
        return QStringLiteral("./");
    return relative;
}

QString absoluteFileName(const QDir& baseDir, const QString& storedName)
{
    if (storedName.isEmpty())
        return QString();
    return QDir::cleanPath(baseDir.absoluteFilePath(storedName));
}

QString enteredFileName(const QString& baseFolder, const QString& typed)
{
    // Spaces around a typed name are slips of the keyboard; one of only spaces names nothing.
    const QString entry = typed.trimmed();
    if (entry == QLatin1String("~") || entry.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(QDir::homePath() + entry.mid(1));
    return absoluteFileName(QDir(baseFolder), entry);
}

} // namespace vx
