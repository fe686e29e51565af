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
    } catch (const Error& error) {
        // The writer's text is "Failed to write <file>: <the system's reason>".
        const QString prefix = QStringLiteral("Failed to write ") + fileName + QStringLiteral(": ");
        const QString text = error.toString();
        const QString reason = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
        throw Error(fileName + QStringLiteral(": Failed to write file: ") + reason);
    }
}

} // namespace QtUniversalImageLoader
