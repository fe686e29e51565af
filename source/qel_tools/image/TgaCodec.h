#pragma once

#include "qel_tools/image/UilImage.h"

#include <QByteArray>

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

    // An uncompressed, top-left-origin image: 32-bit BGRA with 8 alpha bits for an ARGB image, 24-bit
    // BGR otherwise. Empty when the image has no pixels or a side above 65535. Throws AbortedError once
    // the abort check (may be null) answers.
    static QByteArray encode(const UilImage& image, const IAbortCheck* abortCheck = nullptr);
};

} // namespace QtUniversalImageLoader

} // namespace vx
