#include "qel_tools/image/ImageFile.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

#include <QImageReader>

#include <algorithm>

namespace vx {

namespace QtUniversalImageLoader {

QByteArray readImageFile(const QString& fileName, const QString& failure)
{
    QString reason;
    std::optional<QByteArray> bytes = FileTools::tryReadRegularFile(fileName, kMaxImageFileBytes, &reason);
    if (!bytes)
        throw Error(failure + QStringLiteral(": ") + reason);
    return std::move(*bytes);
}

void checkDecodedSize(const QString& fileName, const QSize& size, qint64 fileBytes, bool drawing)
{
    if (size.width() <= 0 || size.height() <= 0) {
        throw Error(QStringLiteral("%1: the image states no valid size (%2 x %3 pixels)")
                        .arg(fileName)
                        .arg(size.width())
                        .arg(size.height()));
    }
    const qint64 needed = qint64(size.width()) * size.height() * 4;
    const int limitMiB = QImageReader::allocationLimit();
    const qint64 cacheLimit = limitMiB > 0 ? qint64(limitMiB) << 20 : qint64(1) << 30;
    const qint64 backed = drawing ? kImageBudgetFloor
                                  : std::max(kImageBudgetFloor, fileBytes * kDecodedBytesPerFileByte);
    const qint64 budget = std::min(cacheLimit, backed);
    if (needed <= budget)
        return;
    QString why;
    if (needed > cacheLimit)
        why = QStringLiteral("over the allocation limit of %1 MiB").arg(cacheLimit >> 20);
    else if (drawing)
        why = QStringLiteral("more than the %1 MiB a drawing may take").arg(budget >> 20);
    else
        why = QStringLiteral("more than its %1 bytes can hold (at most %2 MiB)").arg(fileBytes).arg(budget >> 20);
    throw Error(QStringLiteral("%1: an image of %2 x %3 pixels needs %4 MiB, %5")
                    .arg(fileName)
                    .arg(size.width())
                    .arg(size.height())
                    .arg((needed + (1 << 20) - 1) >> 20)
                    .arg(why));
}

void writeImageFile(const QString& fileName, const QByteArray& bytes)
{
    try {
        FileTools::writeAll(fileName, bytes, FileTools::Binary);
    } catch (const Error& error) {
        // The writer's text is "Failed to write <file>: <the system's reason>".
        const QString prefix = QStringLiteral("Failed to write ") + fileName + QStringLiteral(": ");
        const QString text = error.toString();
        const QString reason = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
        throw Error(fileName + QStringLiteral(": Failed to write file: ") + reason);
    }
}

} // namespace QtUniversalImageLoader

} // namespace vx
