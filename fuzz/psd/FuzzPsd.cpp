// PSD composite decoding of arbitrary bytes, then the un-matting the PSD reader applies where the layer
// count asks for it.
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
        QImage converted = QtUniversalImageLoader::uilImageToQImage(image);
        if (matted)
            QtUniversalImageLoader::PsdCodec::unmatteFromWhite(converted);
    }
    return 0;
}
