#pragma once

#include <QImage>

#include <memory>

namespace vx {

// One colour as four floats on the 0-255 scale.
struct GFloatColor
{
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
    float alpha = 0.0f;
};

// A floating-point copy of an image, row after row, that error diffusion can add fractions into.
// Costs 16 bytes per pixel.
class GFloatImage
{
public:
    // Every pixel's QImage::pixel value split into floats; with `premultiply` the colour channels are
    // multiplied by alpha / 255. Throws OutOfMemoryError.
    GFloatImage(const QImage& image, bool premultiply);
    virtual ~GFloatImage();

    GFloatImage(const GFloatImage&) = delete;
    GFloatImage& operator=(const GFloatImage&) = delete;

    int width() const { return mWidth; }
    int height() const { return mHeight; }

    GFloatColor& at(int x, int y) { return mPixels[size_t(y) * size_t(mWidth) + size_t(x)]; }
    const GFloatColor& at(int x, int y) const { return mPixels[size_t(y) * size_t(mWidth) + size_t(x)]; }

private:
    int mWidth = 0;
    int mHeight = 0;
    std::unique_ptr<GFloatColor[]> mPixels;
};

} // namespace vx
