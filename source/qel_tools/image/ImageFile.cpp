#include "qel_tools/image/ImageFile.h"

#include "qel_tools/core/Error.h"

#include <QFile>
#include <QSaveFile>

namespace QtUniversalImageLoader {

bool readFileBytes(const QString& fileName, QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

FileWriteResult writeFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return FileWriteResult::OpenFailed;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return FileWriteResult::WriteFailed;
    }
    return file.commit() ? FileWriteResult::Written : FileWriteResult::WriteFailed;
}

void writeImageFile(const QString& fileName, const QByteArray& bytes)
{
    if (writeFileAtomically(fileName, bytes) != FileWriteResult::Written)
        throw Error(QStringLiteral("%1: Failed to write file").arg(fileName));
}

} // namespace QtUniversalImageLoader
