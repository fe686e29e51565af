// TGA decoding of arbitrary bytes: must fail cleanly or give an image of the size it claims.
#include "qel_tools/image/TgaCodec.h"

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
    QtUniversalImageLoader::UilImage image;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (QtUniversalImageLoader::TgaCodec::decode(bytes, image)) {
        if (image.pixels.size() != size_t(image.width) * size_t(image.height))
            std::abort();
        const QImage converted = QtUniversalImageLoader::uilImageToQImage(image);
        if (converted.width() != image.width || converted.height() != image.height)
            std::abort();
    }
    return 0;
}
