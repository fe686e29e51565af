#pragma once

#include "qel_tools/image/UilImage.h"

#include <QByteArray>
#include <QImage>

namespace vx {

namespace QtUniversalImageLoader {

// The merged (composite) image of a Photoshop file (as Adobe documents the Photoshop file format: file
// header, colour mode data, image resources, layer and mask information, image data). RGB and
// greyscale documents of 8 or 16 bits per channel, raw or PackBits-compressed, are read; the first
// extra channel is the alpha channel. Of the layers only their count is read: a negative count says
// that the first extra channel is the transparency of the merged layers.
class PsdCodec
{
public:
    // False when the bytes are not a complete composite image of a supported kind, or too large. When
    // given, *mattedWithWhite tells whether the colours are stored matted against white: an image with
    // alpha whose layer count is negative. A flattened file (no layers) stores its colours as they are.
    static bool decode(const QByteArray& bytes, UilImage& image, bool* mattedWithWhite = nullptr);

    // Photoshop stores the composite of a document with transparent layers matted against white. With
    // alpha a > 0 each colour channel c becomes ((a + c - 255) * 255) / a, clamped to 0..255; a fully
    // transparent pixel becomes transparent black. Alpha is kept.
    static void unmatteFromWhite(QImage& image);
};

} // namespace QtUniversalImageLoader

} // namespace vx
