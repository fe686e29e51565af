// PSD composite decoding of arbitrary bytes, un-matting where the layer count and the colours ask for it.
#include "qel_tools/image/PsdCodec.h"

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
    bool matted = false;
    if (QtUniversalImageLoader::PsdCodec::decode(bytes, image, &matted)) {
        if (image.pixels.size() != size_t(image.width) * size_t(image.height))
            std::abort();
        // Un-matted, a pixel of alpha 0 is transparent black.
        if (matted) {
            for (const uint32_t pixel : image.pixels) {
                if ((pixel >> 24) == 0 && pixel != 0)
                    std::abort();
            }
        }
        if (QtUniversalImageLoader::uilImageToQImage(image).size() != QSize(image.width, image.height))
            std::abort();
    }
    return 0;
}
