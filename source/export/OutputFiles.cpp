#include "export/OutputFiles.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/image/ImageLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx {

namespace {

bool isUnsafeCharacter(QChar c)
{
    switch (c.unicode()) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    }
}

// A name in the target's folder for the bytes being written; the ".part" ending keeps it apart from
// every name the export writes.
QString temporaryPathFor(const QString& path)
{
    return path + QStringLiteral(".part");
}

bool moveIntoPlace(const QString& temporary, const QString& path, QString* reason)
{
    QFile target(path);
    if (target.exists() && !target.remove()) {
        if (reason)
            *reason = target.errorString();
        QFile::remove(temporary);
        return false;
    }
    QFile written(temporary);
    if (!written.rename(path)) {
        if (reason)
            *reason = written.errorString();
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// The system's reason from a writer's error text, without the writer's own "Failed to write <file>: "
// or "<file>: Failed to write file: ": the temporary file is no name the user knows.
QString systemReason(const Error& error, const QString& temporary)
{
    const QString text = error.toString();
    for (const QString& prefix : {QStringLiteral("Failed to write ") + temporary + QStringLiteral(": "),
                                  temporary + QStringLiteral(": Failed to write file: ")}) {
        if (text.startsWith(prefix))
            return text.mid(prefix.size());
    }
    return text.startsWith(temporary + QStringLiteral(": ")) ? text.mid(temporary.size() + 2) : text;
}

void setReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

} // namespace

namespace OutputFiles {

QString fileNameComponent(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        result.append(isUnsafeCharacter(c) ? QLatin1Char('_') : c);
    // "." and ".." (and names a file system would trim) must not survive as a whole component.
    qsizetype begin = 0;
    qsizetype end = result.size();
    while (begin < end && (result.at(begin).isSpace() || result.at(begin) == QLatin1Char('.')))
        ++begin;
    while (end > begin && (result.at(end - 1).isSpace() || result.at(end - 1) == QLatin1Char('.')))
        --end;
    result = result.mid(begin, end - begin);
    return result.isEmpty() ? QStringLiteral("_") : result;
}

QString normalizedPath(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    // A file that does not exist yet: resolve its folder when that exists.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!folder.isEmpty())
        return QDir::cleanPath(folder + QLatin1Char('/') + info.fileName());
    return QDir::cleanPath(info.absoluteFilePath());
}

bool isInsideFolder(const QString& path, const QString& folder)
{
    const QString file = normalizedPath(path);
    QString base = normalizedPath(folder);
    if (file.isEmpty() || base.isEmpty())
        return false;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return file.startsWith(base, Qt::CaseInsensitive) && file.size() > base.size();
#else
    return file.startsWith(base) && file.size() > base.size();
#endif
}

bool samePath(const QString& a, const QString& b)
{
    return pathKey(a) == pathKey(b);
}

QString pathKey(const QString& path)
{
#if defined(Q_OS_MACOS) || defined(Q_OS_WIN)
    return normalizedPath(path).toCaseFolded();
#else
    return normalizedPath(path);
#endif
}

bool writeImage(const QImage& image, const QString& path, const QString& format, unsigned int quality, QString* reason)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        setReason(reason, QStringLiteral("cannot create the folder %1").arg(folder));
        return false;
    }
    const QString temporary = temporaryPathFor(path);
    try {
        QtUniversalImageLoader::WriteOptions options;
        options.quality = quality;
        QtUniversalImageLoader::ImageLoader::instance()->write(temporary, format, image, options);
    } catch (const Error& error) {
        setReason(reason, systemReason(error, temporary));
        QFile::remove(temporary);
        return false;
    } catch (...) {
        setReason(reason, QStringLiteral("the image could not be encoded"));
        QFile::remove(temporary);
        return false;
    }
    return moveIntoPlace(temporary, path, reason);
}

bool copyFile(const QString& source, const QString& path, QString* reason)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        setReason(reason, QStringLiteral("cannot create the folder %1").arg(folder));
        return false;
    }
    const QString temporary = temporaryPathFor(path);
    QFile::remove(temporary);
    try {
        FileTools::copyFile(source, temporary);
    } catch (const Error& error) {
        setReason(reason, systemReason(error, temporary));
        QFile::remove(temporary);
        return false;
    }
    return moveIntoPlace(temporary, path, reason);
}

} // namespace OutputFiles

} // namespace vx
