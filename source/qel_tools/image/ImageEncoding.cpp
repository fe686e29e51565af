/*
 * Gives every failed encode the same wording and refuses an empty image before the abort check is
 * asked.
 */
#include "qel_tools/image/ImageEncoding.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"

namespace vx {

namespace QtUniversalImageLoader {

Error encodeFailure(const QString& fileName, const char* reason)
{
    return encodeFailure(fileName, QString::fromLatin1(reason));
}

Error encodeFailure(const QString& fileName, const QString& reason)
{
    // Both texts go in through one arg call, so a %2 inside a file name is not taken for a
    // placeholder.
    return Error(QStringLiteral("%1: Failed to write file: %2").arg(TerminalText::shownName(fileName), reason));
}

void checkBeforeEncode(const QImage& image, const QString& fileName, const IAbortCheck* abortCheck)
{
    if (image.isNull())
        throw encodeFailure(fileName, "the image is empty");
    throwIfAborted(abortCheck);
}

} // namespace QtUniversalImageLoader

} // namespace vx
