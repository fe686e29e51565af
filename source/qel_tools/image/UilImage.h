#pragma once

#include <QImage>

#include <cstdint>
#include <vector>

namespace vx {

namespace QtUniversalImageLoader {

// The plain pixel image the TGA and PSD codecs decode into and encode from: 32-bit 0xAARRGGBB values
// (not premultiplied), rows top to bottom. An RGB image's alpha bytes carry no meaning.
struct UilImage
{
    enum class Format
    {
        RGB,
        ARGB
    };

    int width = 0;
    int height = 0;
    Format format = Format::RGB;
    std::vector<uint32_t> pixels;
};

// ARGB32 for an ARGB image, else RGB32 with alpha forced to 0xFF. Throws Error "Out of memory while
// loading tga file" when the image cannot be created (allocation failed, or a side of 0).
QImage uilImageToQImage(const UilImage& image);

// ARGB when the image has an alpha channel, else RGB with alpha forced to 0xFF.
UilImage QImageToUilImage(const QImage& image);

// Whether a decoder may allocate a width x height 32-bit image: the same per-image limit Qt's own
// readers honour (QImageReader::allocationLimit), so that a forged header cannot ask for gigabytes.
bool fitsAllocationLimit(int64_t width, int64_t height);

} // namespace QtUniversalImageLoader

} // namespace vx
