/*
 * Unpacks a QImage into one heap array of float colours in a single pass, optionally scaling the
 * colour channels by alpha.
 */
#include "qel_tools/image/GFloatImage.h"

#include "qel_tools/core/Error.h"

#include <new>

namespace vx {

GFloatImage::GFloatImage(const QImage& image, bool premultiply)
    : mWidth(image.width())
    , mHeight(image.height())
{
    // Widened before multiplying, since the product of two int sides can overflow int.
    const size_t count = size_t(mWidth) * size_t(mHeight);
    mPixels.reset(new (std::nothrow) GFloatColor[count]());
    if (!mPixels)
        throw OutOfMemoryError();
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            const QRgb pixel = image.pixel(x, y);
            GFloatColor& c = at(x, y);
            c.red = float(qRed(pixel));
            c.green = float(qGreen(pixel));
            c.blue = float(qBlue(pixel));
            c.alpha = float(qAlpha(pixel));
            if (premultiply) {
                // Alpha 128 turns red 200 into about 100.4, and the fraction is kept.
                const float factor = c.alpha / 255.0f;
                c.red *= factor;
                c.green *= factor;
                c.blue *= factor;
            }
        }
    }
}

GFloatImage::~GFloatImage() = default;

} // namespace vx
