#pragma once

#include <QHash>
#include <QImage>

namespace vx {

// Lossless reduction of an image of at most 256 distinct colours to an 8-bit palette image. The
// palette is sorted by the colours' 32-bit 0xAARRGGBB values, so fully transparent colours come first.
class GTo8BitLossless
{
public:
    // The Indexed8 image, or a copy of the source when it has more than 256 colours or no pixels.
    QImage convertTo8BitLossLess(const QImage& source);

    // Colour to palette index, sorted; empty when the image has more than 256 colours or no pixels.
    QHash<uint, int> buildColorHash256(const QImage& image);
    void sortColorMap(QHash<uint, int>& colorMap);
    void setColorMap(QImage& target, const QHash<uint, int>& colorMap);
    void setColors(const QImage& source, QImage& target, const QHash<uint, int>& colorMap);
};

} // namespace vx
