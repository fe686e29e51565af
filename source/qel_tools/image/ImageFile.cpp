#include "qel_tools/image/ImageFile.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"

namespace QtUniversalImageLoader {

bool readImageFile(const QString& fileName, QByteArray& bytes)
{
    try {
        bytes = FileTools::readAll(fileName, FileTools::Binary);
        return true;
    } catch (const Error&) {
        return false;
    }
}

void writeImageFile(const QString& fileName, const QByteArray& bytes)
{
    try {
        FileTools::writeAll(fileName, bytes, FileTools::Binary);
    } catch (const Error&) {
        throw Error(QStringLiteral("%1: Failed to write file").arg(fileName));
    }
}

} // namespace QtUniversalImageLoader
