#pragma once

#include <QBuffer>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// A memory buffer for encoders that write through a device: once the abort check (not owned, may be
// null) answers that the work should stop, every write fails. Qt's writers give up on an image at their
// first failed write, so a long encode ends within one more buffer of output (a few kilobytes) rather
// than after the whole image.
class StoppableBuffer : public QBuffer
{
public:
    StoppableBuffer(QByteArray* bytes, const IAbortCheck* abortCheck);

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    const IAbortCheck* mAbortCheck;
};

} // namespace QtUniversalImageLoader

} // namespace vx
