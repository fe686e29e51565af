#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <array>

namespace vx {

class IAbortCheck;

// Static image operations of the framework's image toolbox: colour-depth reduction (truncating,
// nearest level, error diffusion), quarter-turn rotations, gradients, alpha premultiplication,
// clearing of fully transparent pixels, pixel-exact comparison, the transparency fill and the
// bounding box of the visible pixels. Every operation returns a new image and leaves its input alone.
class GQImageEnhancements
{
public:
    // Target channel depths. The value decides which quantisation table each channel goes through.
    enum PixelFormat : int
    {
        ARGB1111 = 0, // one bit per channel
        ARGB4444 = 1,
        ARGB1555 = 2, // five bits of colour, one bit of alpha
        ARGB5555 = 3,
        ARGB8888 = 4,       // unchanged
        ARGB8888Second = 5, // unchanged as well
        RGB888 = 6,         // colour unchanged, opaque
        RGB565 = 7          // opaque
    };

    // Error-diffusion kernel of quantDither; values above 5 diffuse nothing.
    enum DitherType : int
    {
        DitherHalfRightHalfDown = 0,
        DitherHalfRightHalfDownSecond = 1,
        DitherFloydSteinberg = 2,
        DitherFloydSteinbergSecond = 3,
        DitherAtkinson = 4,
        DitherAtkinsonSecond = 5,
        DitherNone = 6
    };

    // Nearest of the 2^B levels of a B-bit channel, written back as 8 bits by bit replication; a tie
    // goes to the lower level.
    static const std::array<uchar, 256> quant_nn1;
    static const std::array<uchar, 256> quant_nn4;
    static const std::array<uchar, 256> quant_nn5;
    static const std::array<uchar, 256> quant_nn6;
    // The top B bits of the value, written back as 8 bits by bit replication.
    static const std::array<uchar, 256> quant_linear4;
    static const std::array<uchar, 256> quant_linear5;
    static const std::array<uchar, 256> quant_linear6;

    // A colour mapped channel by channel with the nearest-level tables of the format; formats above 7
    // leave it unchanged.
    static QRgb quantizeNearest(QRgb color, PixelFormat format);

    // Throws Error "Invalid pixel format for quant_linear" for a format above 7.
    static QImage quantLinear(const QImage& image, PixelFormat format, bool premultiply);
    static QImage quantNearestNeighbour(const QImage& image, PixelFormat format, bool premultiply);
    static QImage quantDither(DitherType type, const QImage& image, PixelFormat format, bool ditherAlpha,
                              bool premultiplied);

    static QImage createHorizontalGradient(QSize size, QRgb from, QRgb to);

    // Quarter turns; the result keeps the input's format (and colour table). Throw OutOfMemoryError.
    static QImage rotateCW(const QImage& image);
    static QImage rotateCCW(const QImage& image);
    static QImage rotate180(const QImage& image);

    static QImage premultiplyAlpha(const QImage& image);
    // Every fully transparent pixel becomes transparent black.
    static QImage flushTransparency(const QImage& image);
    // Compares the non-premultiplied pixel values; differences are reported in the log.
    static bool deepCompare(const QImage& a, const QImage& b);

    static QImage convertTo8BitLossLess(const QImage& image);

    // Gives the fully transparent pixels within `rounds` pixels of the visible ones the average colour
    // of their already coloured neighbours, one ring per round. A caller that no longer needs its image
    // passes it with std::move, so the fill works on its pixels without a copy. Ends with AbortedError
    // once the abort check (may be null) answers.
    static QImage transparencyFill(QImage image, PixelFormat format, uint rounds,
                                   const IAbortCheck* abortCheck = nullptr);
    // The bounding box of the pixels whose alpha is above the threshold; a null rectangle when none is.
    static QRect nonTransparentArea(const QImage& image, int threshold);
};

} // namespace vx
