/*
 * Reads and writes WebP through libwebp. Reading by name loads the file and passes it to the
 * device overload, which checks the header, allocates the QImage and decodes straight into it.
 * Writing by name goes through encode to the device overload, where imageToRGBA packs the pixels
 * and encodePixels compresses them; the four free functions at namespace level use encodePixels
 * too. A stop request makes libwebp fail like any other error, so the callers ask the abort check
 * again to tell the two apart.
 */
#include "qel_tools/image/WebPWrapper.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageFile.h"
#include "qel_tools/image/UilImage.h"

#include <QBuffer>
#include <QFile>

#include <webp/decode.h>
#include <webp/encode.h>

namespace vx {

namespace {

// WebP stores each side in 14 bits, so 16383 is the largest.
constexpr int maxWebPSide = 16383;
// Rows of a large image converted between two questions to the abort check.
constexpr int kRowsPerStopCheck = 256;

// libwebp reports its progress (a row of macroblocks in lossy mode) and gives up with
// VP8_ENC_ERROR_USER_ABORT when the hook returns 0.
int goOnUnlessStopped(int, const WebPPicture* picture)
{
    // Never null here: encodePixels installs the hook only together with an abort check.
    const auto* abortCheck = static_cast<const IAbortCheck*>(picture->user_data);
    return abortCheck->shouldAbort() != 0 ? 0 : 1;
}

// Compresses rows that lie stride bytes apart, three bytes per pixel or four with alpha. On
// success the caller owns the buffer in *output and releases it with WebPFree. The quality counts
// only in lossy mode, where a value outside 0 to 100 makes the preset fail and the result 0.
size_t encodePixels(const uint8_t* pixels, int width, int height, int stride, bool withAlpha, bool lossless,
                    float quality, uint8_t** output, const IAbortCheck* abortCheck = nullptr)
{
    if (!output)
        return 0;
    WebPConfig config;
    // In lossless mode libwebp takes the factor as effort: 100 is the slowest and smallest.
    if (!WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, lossless ? 100.0f : quality))
        return 0;
    // These fields are set after the preset, which overwrites the whole configuration.
    config.lossless = lossless ? 1 : 0;
    // Otherwise libwebp may change the colour under fully transparent pixels to compress better.
    config.exact = 1;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return 0;
    // Must be set before the import, which fills either ARGB samples (lossless) or YUV planes
    // (lossy) according to it.
    picture.use_argb = lossless ? 1 : 0;
    picture.width = width;
    picture.height = height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (abortCheck) {
        picture.progress_hook = goOnUnlessStopped;
        picture.user_data = const_cast<IAbortCheck*>(abortCheck);
    }

    const bool imported = withAlpha ? WebPPictureImportRGBA(&picture, pixels, stride)
                                    : WebPPictureImportRGB(&picture, pixels, stride);
    const bool encoded = imported && WebPEncode(&config, &picture);
    // Done on success and failure alike. The encoded bytes are in the writer's own buffer and are
    // not touched by this.
    WebPPictureFree(&picture);
    if (!encoded) {
        // A failed or stopped encode may have written a part already.
        WebPMemoryWriterClear(&writer);
        *output = nullptr;
        return 0;
    }
    *output = writer.mem;
    return writer.size;
}

} // namespace

size_t WebPEncodeRGB_QEL(const uint8_t* rgb, int width, int height, int stride, float quality, uint8_t** output)
{
    return encodePixels(rgb, width, height, stride, false, false, quality, output);
}

size_t WebPEncodeRGBA_QEL(const uint8_t* rgba, int width, int height, int stride, float quality, uint8_t** output)
{
    return encodePixels(rgba, width, height, stride, true, false, quality, output);
}

// The 100 only fills the parameter: encodePixels chooses the factor itself in lossless mode.
size_t WebPEncodeLosslessRGB_QEL(const uint8_t* rgb, int width, int height, int stride, uint8_t** output)
{
    return encodePixels(rgb, width, height, stride, false, true, 100.0f, output);
}

size_t WebPEncodeLosslessRGBA_QEL(const uint8_t* rgba, int width, int height, int stride, uint8_t** output)
{
    return encodePixels(rgba, width, height, stride, true, true, 100.0f, output);
}

QImage WebPWrapper::read(const QString& fileName)
{
    QByteArray bytes = QtUniversalImageLoader::readImageFile(
        fileName, QStringLiteral("Failed to open file %1").arg(TerminalText::shownName(fileName)));
    WebPBitstreamFeatures features;
    // A bad header is not reported here: the read below meets it again and throws. The size check
    // stays outside the try block, so its own error reaches the caller unchanged.
    if (WebPGetFeatures(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()), &features)
        == VP8_STATUS_OK)
        QtUniversalImageLoader::checkDecodedSize(fileName, QSize(features.width, features.height), bytes.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        return read(&buffer);
    } catch (const Error&) {
        // The device overload does not know the file, so its errors are replaced by one that names
        // it.
        throw Error(QStringLiteral("Failed to decode webp data: %1").arg(TerminalText::shownName(fileName)));
    }
}

QImage WebPWrapper::read(QIODevice* device)
{
    const QByteArray bytes = device->readAll();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    WebPBitstreamFeatures features;
    // The features are valid only after a status of OK, so the size is tested second, and both
    // before the image is allocated.
    if (WebPGetFeatures(data, size, &features) != VP8_STATUS_OK
        || !QtUniversalImageLoader::fitsAllocationLimit(features.width, features.height))
        throw Error(QStringLiteral("Failed to decode webp data"));
    QImage image(features.width, features.height, features.has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        throw Error(QStringLiteral("Failed to decode webp data"));
        // Qt's 32-bit ARGB pixels are B, G, R, A bytes in memory on a little-endian machine.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    const auto decode = WebPDecodeBGRAInto;
#else
    // The same 0xAARRGGBB values lie in memory as A, R, G, B on a big-endian machine.
    const auto decode = WebPDecodeARGBInto;
#endif
    // libwebp gets the image's size and line length and fails if the pixels would not fit. For a
    // file without alpha it writes 0xFF as alpha, which is what RGB32 expects in that byte.
    if (!decode(data, size, image.bits(), size_t(image.sizeInBytes()), int(image.bytesPerLine())))
        throw Error(QStringLiteral("Failed to decode webp data"));
    return image;
}

void WebPWrapper::write(const QString& fileName, const QImage& image, uint quality, const IAbortCheck* abortCheck)
{
    // encode finishes before writeImageFile is called, so a failed encode never reaches the file.
    QtUniversalImageLoader::writeImageFile(fileName, encode(fileName, image, quality, abortCheck));
}

QByteArray WebPWrapper::encode(const QString& fileName, const QImage& image, uint quality,
                               const IAbortCheck* abortCheck)
{
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    try {
        write(&buffer, image, quality, abortCheck);
    } catch (const Error&) {
        // Asked first, so that a stopped encode ends with AbortedError and is not reported as a
        // failed one.
        throwIfAborted(abortCheck);
        throw Error(QStringLiteral("Failed to encode webp data: %1").arg(TerminalText::shownName(fileName)));
    }
    return encoded;
}

void WebPWrapper::write(QIODevice* device, const QImage& image, uint quality, const IAbortCheck* abortCheck)
{
    const int width = image.width();
    const int height = image.height();
    if (width < 1 || height < 1 || width > maxWebPSide || height > maxWebPSide)
        throw Error(QStringLiteral("Image does not fit size constraints for Webp (1..16383px)"));
    const bool alpha = image.hasAlphaChannel();
    const QByteArray pixels = imageToRGBA(image, abortCheck);
    const auto* source = reinterpret_cast<const uint8_t*>(pixels.constData());
    uint8_t* output = nullptr;
    // 100 is still lossy at the highest factor; 101 and above are lossless.
    const bool lossless = quality > 100;
    const size_t size = encodePixels(source, width, height, width * (alpha ? 4 : 3), alpha, lossless,
                                     lossless ? 100.0f : float(quality), &output, abortCheck);
    // A stop also gives size 0, so it has to be ruled out before that counts as a failure.
    throwIfAborted(abortCheck);
    if (size == 0)
        throw Error(QStringLiteral("Failed to encode image data"));
    const qint64 written = device->write(reinterpret_cast<const char*>(output), qint64(size));
    // Released before the length is tested, so a short write does not leak the buffer when it
    // throws.
    WebPFree(output);
    if (written != qint64(size))
        throw Error(QStringLiteral("Failed to write webp data"));
}

QByteArray WebPWrapper::imageToRGBA(const QImage& image, const IAbortCheck* abortCheck)
{
    const bool alpha = image.hasAlphaChannel();
    const int bytesPerPixel = alpha ? 4 : 3;
    const int width = image.width();
    const int height = image.height();
    // The first factor is widened so the product is not computed in int: 30000 x 30000 x 3 is
    // 2700000000, beyond 32-bit signed range.
    QByteArray out(qsizetype(width) * height * bytesPerPixel, Qt::Uninitialized);
    // ARGB32 scan lines hold exactly what QImage::pixel returns.
    const QImage argb = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    char* target = out.data();
    for (int y = 0; y < height; ++y) {
        // True for row 0 as well: an image of 600 rows asks at rows 0, 256 and 512.
        if (y % kRowsPerStopCheck == 0)
            throwIfAborted(abortCheck);
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            *target++ = char(qRed(line[x]));
            *target++ = char(qGreen(line[x]));
            *target++ = char(qBlue(line[x]));
            // Without alpha a pixel takes three bytes, and the rows follow each other without
            // padding, as the stride given by write assumes.
            if (alpha)
                *target++ = char(qAlpha(line[x]));
        }
    }
    return out;
}

} // namespace vx
