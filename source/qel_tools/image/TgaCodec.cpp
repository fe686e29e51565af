#include "qel_tools/image/TgaCodec.h"

#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/ImageFile.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 65535
#include <stb_image.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vx {

namespace QtUniversalImageLoader {

namespace {

constexpr int headerSize = 18;
// The bytes handed to an output at a time: a band of rows.
constexpr qsizetype kBandBytes = qsizetype(4) << 20;

int byteAt(const QByteArray& bytes, int index)
{
    return static_cast<unsigned char>(bytes[index]);
}

int wordAt(const QByteArray& bytes, int index)
{
    return byteAt(bytes, index) | (byteAt(bytes, index + 1) << 8);
}

// stb_image reads past the end of truncated pixel data as zeros; a file must instead hold every pixel
// its header promises. This walks the pixel data (raw, or run-length packets of at most 128 pixels,
// each a repeated pixel or a run of literal pixels) and checks that it ends inside the file. It also
// bounds the decoded size by the file size before anything is allocated.
bool pixelDataComplete(const QByteArray& bytes)
{
    if (bytes.size() < headerSize)
        return false;
    const int idLength = byteAt(bytes, 0);
    const int colorMapType = byteAt(bytes, 1);
    const int imageType = byteAt(bytes, 2);
    const int colorMapLength = wordAt(bytes, 5);
    const int colorMapDepth = byteAt(bytes, 7);
    const int64_t width = wordAt(bytes, 12);
    const int64_t height = wordAt(bytes, 14);
    const int64_t bytesPerPixel = (byteAt(bytes, 16) + 7) / 8;
    if (width == 0 || height == 0 || bytesPerPixel == 0 || !fitsAllocationLimit(width, height))
        return false;
    reserveDecodedBytes(width * height * 4);

    int64_t offset = headerSize + idLength;
    if (colorMapType == 1)
        offset += int64_t(colorMapLength) * ((colorMapDepth + 7) / 8);
    const int64_t size = bytes.size();
    const int64_t pixels = width * height;
    if (imageType < 8)
        return offset + pixels * bytesPerPixel <= size;

    int64_t decoded = 0;
    while (decoded < pixels) {
        if (offset >= size)
            return false;
        const int packet = byteAt(bytes, int(offset++));
        const int64_t count = (packet & 0x7f) + 1;
        offset += (packet & 0x80) ? bytesPerPixel : count * bytesPerPixel;
        if (offset > size)
            return false;
        decoded += count;
    }
    return true;
}

struct StbFree
{
    void operator()(unsigned char* data) const { stbi_image_free(data); }
};

} // namespace

bool TgaCodec::decode(const QByteArray& bytes, UilImage& image)
{
    if (!pixelDataComplete(bytes))
        return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<unsigned char, StbFree> rgba(stbi_load_from_memory(
        reinterpret_cast<const stbi_uc*>(bytes.constData()), int(bytes.size()), &width, &height, &channels, 4));
    if (!rgba || width <= 0 || height <= 0)
        return false;

    // Grey with alpha (2) and RGBA (4) keep their alpha; grey, 15/16-bit and 24-bit colour are opaque.
    image.format = (channels == 2 || channels == 4) ? UilImage::Format::ARGB : UilImage::Format::RGB;
    image.width = width;
    image.height = height;
    const size_t count = size_t(width) * size_t(height);
    image.pixels.resize(count);
    const unsigned char* p = rgba.get();
    for (size_t i = 0; i < count; ++i, p += 4)
        image.pixels[i] = (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    return true;
}

bool TgaCodec::recognizes(const QByteArray& start)
{
    if (start.size() < headerSize)
        return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    return stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(start.constData()), int(start.size()), &width,
                                 &height, &channels)
           != 0;
}

QByteArray TgaCodec::encode(const QImage& image, const IAbortCheck* abortCheck, const EncodeProgress& progress,
                            const std::function<void(const QByteArray& bytes)>& output)
{
    const int width = image.width();
    const int height = image.height();
    if (image.isNull() || width > 0xffff || height > 0xffff)
        return QByteArray();
    const bool alpha = image.hasAlphaChannel();
    const int bytesPerPixel = alpha ? 4 : 3;
    // Scan lines of 0xAARRGGBB values whose colour is not premultiplied.
    const QImage::Format plain = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    const QImage pixels = image.format() == plain ? image : image.convertToFormat(plain);
    if (pixels.isNull())
        throw OutOfMemoryError();

    const qsizetype rowBytes = qsizetype(width) * bytesPerPixel;
    const qsizetype bandRows = output ? std::clamp<qsizetype>(kBandBytes / rowBytes, 1, height) : height;
    QByteArray out(headerSize + bandRows * rowBytes, Qt::Uninitialized);
    const char header[headerSize] = {
        0, // no image id
        0, // no colour map
        2, // uncompressed true-colour
        0,
        0,
        0,
        0,
        0, // colour map: first index, length, entry size (unused)
        0,
        0,
        0,
        0, // x and y origin
        char(width & 0xff),
        char(width >> 8),
        char(height & 0xff),
        char(height >> 8),
        char(bytesPerPixel * 8),
        char(0x20 | (alpha ? 8 : 0)), // top-left origin, alpha bits
    };
    std::memcpy(out.data(), header, headerSize);
    qsizetype used = headerSize;
    for (int y = 0; y < height; ++y) {
        throwIfAborted(abortCheck);
        char* target = out.data() + used;
        const QRgb* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb pixel = line[x];
            *target++ = char(pixel & 0xff);
            *target++ = char((pixel >> 8) & 0xff);
            *target++ = char((pixel >> 16) & 0xff);
            if (alpha)
                *target++ = char(pixel >> 24);
        }
        used += rowBytes;
        if (output && (used + rowBytes > out.size() || y + 1 == height)) {
            output(QByteArray::fromRawData(out.constData(), used));
            used = 0;
        }
        if (progress)
            progress(double(y + 1) / double(height));
    }
    return output ? QByteArray() : out;
}

} // namespace QtUniversalImageLoader

} // namespace vx
