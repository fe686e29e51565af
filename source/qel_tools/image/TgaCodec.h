#pragma once

#include "qel_tools/image/ImageEncoding.h"
#include "qel_tools/image/UilImage.h"

#include <QByteArray>

#include <functional>

namespace vx {

class IAbortCheck;

namespace QtUniversalImageLoader {

// Truevision TGA, version 2.0 of the format: true-colour, grey and colour-mapped images,
// raw or run-length encoded, 8 to 32 bits per pixel, either vertical origin.
class TgaCodec
{
public:
    // False when the bytes are not a complete TGA image of a supported kind, or too large to decode.
    static bool decode(const QByteArray& bytes, UilImage& image);
    // Whether the bytes begin with a header decode takes (TGA has no magic number: the header's fields
    // are checked for values the format allows).
    static bool recognizes(const QByteArray& start);

    // An uncompressed, top-left-origin image, written a row at a time: 32-bit BGRA with 8 alpha bits
    // (not premultiplied) for an image with an alpha channel, 24-bit BGR otherwise. Empty when the image
    // has no pixels or a side above 65535. The abort check (may be null) is asked before every row: once
    // it answers, the encode ends there with AbortedError. `progress` is told the share of rows written.
    // With an `output`, the file's bytes go there in bands of a few megabytes as they are made (each
    // band's bytes live only while the output runs; what it throws ends the encode), and the result is
    // empty.
    static QByteArray encode(const QImage& image, const IAbortCheck* abortCheck = nullptr,
                             const EncodeProgress& progress = {},
                             const std::function<void(const QByteArray& bytes)>& output = {});
};

} // namespace QtUniversalImageLoader

} // namespace vx
