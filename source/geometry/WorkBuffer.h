#pragma once

#include <QImage>
#include <QList>
#include <QPoint>

namespace vx {

// A one-byte-per-pixel copy of a mask that carries the outline tracer's per-pixel state.
// Each byte is a set of the flags below; the colour table (64 entries, one per flag combination)
// only serves for looking at the buffer as an image.
class WorkBuffer : private QImage
{
public:
    enum Flag : uchar
    {
        TracedTop = 1, // the pixel's top side lies on a traced outline
        TracedRight = 2,
        TracedBottom = 4,
        TracedLeft = 8,
        EmptyPixel = 16,    // not solid
        ProcessedPixel = 32 // the flood fill has visited this solid pixel
    };

    // Pixels whose alpha is greater than `threshold` are solid; a non-zero `padding` then grows
    // (> 0) or shrinks (< 0) the solid area by that many pixels. Throws OutOfMemoryError.
    WorkBuffer(const QImage& image, int threshold, int padding);

    // Rewrites the colour table and every pixel from `image` by the constructor's rule, keeping the
    // buffer's size; pixels that `image` does not cover count as transparent.
    void initFromQImage(const QImage& image, int threshold);

    // A deep copy of the buffer as an indexed image, palette included.
    QImage toQImage() const;

    // Grows (padding > 0) or shrinks (padding < 0) the solid area by a distance in pixels:
    // growing adds every empty pixel whose centre lies within `padding` of the solid area's edge,
    // shrinking removes every solid pixel within |padding| - 0.3 of the empty area's edge.
    // Throws OutOfMemoryError.
    void addPadding(int padding);

    // The anti-aliased Euclidean distance transform of a row-major coverage image (values 0..1):
    // for every pixel, the distance in pixels from its centre to the covered area, 0 inside it.
    // Uses none of the buffer's state. Throws OutOfMemoryError when a working list cannot be had
    // (also for images of more than 2^31 - 1 pixels, which the transform cannot index).
    static QList<double> distanceField(const double* image, int width, int height);

    int width() const { return mWidth; }
    int height() const { return mHeight; }

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < mWidth && y < mHeight; }
    bool contains(const QPoint& p) const { return contains(p.x(), p.y()); }

    // Flags of a pixel inside the buffer.
    uchar flags(int x, int y) const { return mBits[y * mStride + x]; }
    bool hasFlag(int x, int y, Flag flag) const { return (flags(x, y) & flag) != 0; }
    void setFlag(int x, int y, Flag flag) { mBits[y * mStride + x] |= flag; }
    void setFlags(int x, int y, uchar flags) { mBits[y * mStride + x] = flags; }

    // A pixel inside the buffer whose flag is set; pixels outside never are.
    bool hasFlagInside(int x, int y, Flag flag) const { return contains(x, y) && hasFlag(x, y, flag); }
    // Sets the flag when the pixel lies inside the buffer.
    void setFlagInside(int x, int y, Flag flag)
    {
        if (contains(x, y))
            setFlag(x, y, flag);
    }

    bool isEmptyPixel(int x, int y) const { return hasFlag(x, y, EmptyPixel); }

private:
    void installColorTable();

    int mWidth = 0;
    int mHeight = 0;
    uchar* mBits = nullptr;
    qsizetype mStride = 0;
};

} // namespace vx
