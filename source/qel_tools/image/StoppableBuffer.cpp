/*
 * Puts the abort check in front of each write into the byte array, so refused bytes never reach
 * it.
 */
#include "qel_tools/image/StoppableBuffer.h"

#include "qel_tools/core/IAbortCheck.h"

namespace vx {

namespace QtUniversalImageLoader {

StoppableBuffer::StoppableBuffer(QByteArray* bytes, const IAbortCheck* abortCheck)
    : QBuffer(bytes)
    , mAbortCheck(abortCheck)
{
}

qint64 StoppableBuffer::writeData(const char* data, qint64 length)
{
    // QIODevice takes -1 as a failed write; a null check lets the data through.
    if (mAbortCheck && mAbortCheck->shouldAbort() != 0)
        return -1;
    return QBuffer::writeData(data, length);
}

} // namespace QtUniversalImageLoader

} // namespace vx
