// PNG decoding of arbitrary bytes: an image of the size its header states, or an Error, nothing else.
#include "qel_tools/core/Error.h"
#include "qel_tools/image/PngDecoder.h"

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
        const QImage image = QtUniversalImageLoader::decodePng(bytes, QStringLiteral("fuzz.png"),
                                                               QStringLiteral("fuzz.png: "), nullptr);
        if (size < 24 || image.width() != int(uint32_t(data[16]) << 24 | data[17] << 16 | data[18] << 8 | data[19])
            || image.height() != int(uint32_t(data[20]) << 24 | data[21] << 16 | data[22] << 8 | data[23]))
            std::abort();
    } catch (const Error&) {
    }
    return 0;
}
