#include "qel_tools/core/GFileName.h"

#include "qel_tools/core/KernelPath.h"

namespace vx {

namespace {

// The folder as its text names it, made absolute without cleaning (QDir::absolutePath cleans).
QString wholeFolder(const QDir& dir)
{
    return KernelPath::isWhole(dir.path()) ? dir.path() : KernelPath::absolute(dir.path());
}

} // namespace

int GFileName::registerMetaType()
{
    static const int id = qRegisterMetaType<GFileName>("GFileName");
    return id;
}

QString relativeFileName(const QDir& baseDir, const QString& fileName)
{
    if (fileName.isEmpty())
        return QString();
    if (!KernelPath::isWhole(fileName))
        return fileName;
    const QString relative = KernelPath::relative(wholeFolder(baseDir), fileName);
    if (relative.isEmpty() || relative == QLatin1String("."))
        return QStringLiteral("./");
    // A folder named only by white space would be read back as no name at all.
    if (namesNothing(relative))
        return QStringLiteral("./") + relative;
    return relative;
}

bool namesNothing(const QString& name)
{
    return name.trimmed().isEmpty();
}

QString absoluteFileName(const QDir& baseDir, const QString& storedName)
{
    if (namesNothing(storedName))
        return QString();
    // A whole path is the user's own, kept as given (its ".." taken by the kernel where it is opened); a
    // relative one is taken from the folder as the kernel takes it.
    // Where the kernel refuses a step ("file/..", "file/"), the name stays as stored, so that opening it
    // fails with that cause rather than tidying it into another file's name.
    if (KernelPath::isWhole(storedName))
        return KernelPath::whyRefused(storedName).isEmpty() ? KernelPath::tidy(storedName) : storedName;
    return KernelPath::resolved(wholeFolder(baseDir) + QLatin1Char('/') + storedName);
}

QString enteredFileName(const QString& baseFolder, const QString& typed)
{
    // Taken as typed: a folder's name may begin or end with a space, and a name trimmed here would
    // be another folder than the one shown, locked and written.
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        return KernelPath::resolved(QDir::homePath() + typed.mid(1));
    return absoluteFileName(QDir(baseFolder), typed);
}

} // namespace vx
