// JPEG decoding of arbitrary bytes: an image, or an Error, nothing else.
#include "qel_tools/core/Error.h"
#include "qel_tools/image/JpegDecoder.h"

#include <QImageReader>

#include <cstdint>
#include <cstdlib>

using namespace vx;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QImageReader::setAllocationLimit(64); // megabytes; keeps forged sizes cheap to reject
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QImage image = QtUniversalImageLoader::decodeJpeg(bytes, QStringLiteral("fuzz.jpg"),
                                                                QStringLiteral("fuzz.jpg: "), nullptr);
        if (image.isNull() || image.width() <= 0 || image.height() <= 0)
            std::abort();
    } catch (const Error&) {
    }
    return 0;
}
