#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <cstdint>

class QIODevice;

namespace vx {

class IAbortCheck;

// WebP decoding and encoding through libwebp. Every function throws Error on failure.
class WebPWrapper
{
public:
    // ARGB32 when the file has alpha, else RGB32.
    static QImage read(const QString& fileName);
    // Decodes all remaining bytes of an open device.
    static QImage read(QIODevice* device);

    // quality up to 100 is the lossy quality factor; above 100 the image is written losslessly.
    // The file is replaced only once the whole image is encoded and written.
    static void write(const QString& fileName, const QImage& image, uint quality,
                      const IAbortCheck* abortCheck = nullptr);
    // The bytes write puts into the file; errors name `fileName`. The encode asks the abort check (may
    // be null) throughout and ends with AbortedError once it answers.
    static QByteArray encode(const QString& fileName, const QImage& image, uint quality,
                             const IAbortCheck* abortCheck = nullptr);
    static void write(QIODevice* device, const QImage& image, uint quality, const IAbortCheck* abortCheck = nullptr);

    // Packed rows, top to bottom, not premultiplied: R, G, B, A when the image has an alpha channel,
    // else R, G, B.
    static QByteArray imageToRGBA(const QImage& image, const IAbortCheck* abortCheck = nullptr);
};

// libwebp's one-call encoders with one change: the colour under fully transparent pixels is kept
// exactly. They return the size of the encoded data and store a buffer the caller releases with
// WebPFree; on failure 0 and null (nothing is stored when output is null or setting up fails).
size_t WebPEncodeRGB_QEL(const uint8_t* rgb, int width, int height, int stride, float quality, uint8_t** output);
size_t WebPEncodeRGBA_QEL(const uint8_t* rgba, int width, int height, int stride, float quality, uint8_t** output);
size_t WebPEncodeLosslessRGB_QEL(const uint8_t* rgb, int width, int height, int stride, uint8_t** output);
size_t WebPEncodeLosslessRGBA_QEL(const uint8_t* rgba, int width, int height, int stride, uint8_t** output);

} // namespace vx
