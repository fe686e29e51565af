// WebP decoding of arbitrary bytes through the device reader: an image or an Error, nothing else.
#include "qel_tools/core/Error.h"
#include "qel_tools/image/WebPWrapper.h"

#include <QBuffer>
#include <QImageReader>

#include <cstdint>

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QImageReader::setAllocationLimit(64); // megabytes; keeps forged sizes cheap to reject
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        WebPWrapper::read(&buffer);
    } catch (const Error&) {
    }
    return 0;
}
