#pragma once

#include "qel_tools/image/UilImage.h"

#include <QByteArray>

#include <cstdint>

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
    // False when the bytes are not a complete composite image of a supported kind, or too large. Colours
    // stored matted against white are un-matted: those of an image with alpha whose layer count is
    // negative and none of whose colours lies below its white share (the maximum less alpha) by more
    // than a step of 8 bits. A flattened file (no layers) stores its colours as they are, and so do
    // writers that give straight colours a negative layer count. When given, *mattedWithWhite tells
    // whether the colours were un-matted.
    static bool decode(const QByteArray& bytes, UilImage& image, bool* mattedWithWhite = nullptr);

    // The straight colour of a colour channel stored matted against white at the given alpha, samples
    // ranging over 0..maxValue: (alpha + colour - maxValue) * maxValue / alpha rounded to the nearest and
    // clamped to 0..maxValue; 0 where alpha is 0, so that a fully transparent pixel becomes transparent
    // black.
    static uint32_t unmatteFromWhite(uint32_t colour, uint32_t alpha, uint32_t maxValue);
};

} // namespace QtUniversalImageLoader

} // namespace vx
