/*
 * Converts between UilImage and QImage row by row, since QImage finds its rows through scanLine
 * while UilImage packs them without gaps. It also decides whether a decoded image of a given size
 * may be allocated.
 */
#include "qel_tools/image/UilImage.h"

#include "qel_tools/core/Error.h"

#include <QImageReader>

#include <cstring>

namespace vx {

namespace QtUniversalImageLoader {

QImage uilImageToQImage(const UilImage& image)
{
    const bool alpha = image.format == UilImage::Format::ARGB;
    QImage result;
    // The pixel count must match the sides exactly (4 x 3 needs 12), or the row copies below could
    // read past the vector. A mismatch leaves the result null and ends in the same Error as a
    // failed allocation.
    if (image.width > 0 && image.height > 0 && image.pixels.size() == size_t(image.width) * size_t(image.height))
        result = QImage(image.width, image.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (result.isNull())
        throw Error(QStringLiteral("Out of memory while loading tga file"));
    for (int y = 0; y < image.height; ++y) {
        const uint32_t* source = image.pixels.data() + size_t(y) * size_t(image.width);
        QRgb* target = reinterpret_cast<QRgb*>(result.scanLine(y));
        if (alpha) {
            std::memcpy(target, source, size_t(image.width) * sizeof(QRgb));
        } else {
            for (int x = 0; x < image.width; ++x)
                target[x] = source[x] | 0xFF000000u;
        }
    }
    return result;
}

UilImage QImageToUilImage(const QImage& image)
{
    UilImage result;
    const bool alpha = image.hasAlphaChannel();
    result.format = alpha ? UilImage::Format::ARGB : UilImage::Format::RGB;
    result.width = image.width();
    result.height = image.height();
    // A null image gives 0 x 0 without pixels and no error, but uilImageToQImage throws for such a
    // result.
    if (image.isNull())
        return result;
    // ARGB32 scan lines hold exactly what QImage::pixel returns (not premultiplied).
    const QImage argb = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    result.pixels.resize(size_t(result.width) * size_t(result.height));
    for (int y = 0; y < result.height; ++y) {
        const QRgb* source = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        uint32_t* target = result.pixels.data() + size_t(y) * size_t(result.width);
        for (int x = 0; x < result.width; ++x)
            target[x] = alpha ? source[x] : (source[x] | 0xFF000000u);
    }
    return result;
}

bool fitsAllocationLimit(int64_t width, int64_t height)
{
    if (width <= 0 || height <= 0)
        return false;
    const int limitMb = QImageReader::allocationLimit();
    // Qt takes 0 as no limit; the byte count must then still fit a signed 32-bit integer. Dividing
    // avoids an overflowing product: a height of 10000 allows a width up to 53687.
    if (limitMb <= 0)
        return width <= 0x7fffffff / 4 / height;
    // With a limit of 256 MB, 8192 x 8192 needs exactly 268435456 bytes and still fits; one more
    // column does not.
    return width * height * 4 <= int64_t(limitMb) * 1024 * 1024;
}

} // namespace QtUniversalImageLoader

} // namespace vx
