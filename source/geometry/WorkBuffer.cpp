#include "geometry/WorkBuffer.h"

#include "geometry/DistanceTransform.h"
#include "geometry/WorkList.h"
#include "qel_tools/core/Error.h"

#include <limits>

namespace vx {

using geometry_detail::allocateWorkList;

namespace {

// Reads the alpha of every pixel of an image row by row without a call per pixel.
class AlphaReader
{
public:
    explicit AlphaReader(const QImage& image)
        : mImage(image)
    {
        switch (mImage.format()) {
        case QImage::Format_Alpha8:
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied: // The alpha byte is the same premultiplied or not.
        case QImage::Format_RGB32:
            break;
        default:
            mImage = mImage.convertToFormat(QImage::Format_ARGB32);
            if (mImage.isNull() && !image.isNull())
                throw OutOfMemoryError();
        }
    }

    int width() const { return mImage.width(); }
    int height() const { return mImage.height(); }

    // Alpha values of one row, one per pixel.
    void readRow(int y, uchar* alpha) const
    {
        const int w = mImage.width();
        if (mImage.format() == QImage::Format_Alpha8) {
            const uchar* line = mImage.constScanLine(y);
            std::copy(line, line + w, alpha);
            return;
        }
        const QRgb* line = reinterpret_cast<const QRgb*>(mImage.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[x] = uchar(qAlpha(line[x]));
    }

private:
    QImage mImage;
};

} // namespace

WorkBuffer::WorkBuffer(const QImage& image, int threshold, int padding)
    : QImage(image.width(), image.height(), QImage::Format_Indexed8)
{
    if (isNull() && !image.isNull())
        throw OutOfMemoryError();
    mWidth = QImage::width();
    mHeight = QImage::height();
    if (!isNull()) {
        mBits = bits();
        mStride = bytesPerLine();
    }
    initFromQImage(image, threshold);
    if (padding != 0)
        addPadding(padding);
}

void WorkBuffer::installColorTable()
{
    QList<QRgb> table(64);
    for (int i = 0; i < 64; ++i)
        table[i] = qRgba(i & 15, (i & EmptyPixel) ? 0 : 200, 128, 255);
    setColorTable(table);
}

void WorkBuffer::initFromQImage(const QImage& image, int threshold)
{
    installColorTable();
    if (mWidth < 1 || mHeight < 1)
        return;

    const AlphaReader reader(image);
    const int readWidth = qMin(mWidth, reader.width());
    QList<uchar> alpha(reader.width());
    for (int y = 0; y < mHeight; ++y) {
        uchar* line = mBits + y * mStride;
        int x = 0;
        if (y < reader.height()) {
            reader.readRow(y, alpha.data());
            for (; x < readWidth; ++x)
                line[x] = int(alpha[x]) > threshold ? 0 : EmptyPixel;
        }
        // Outside the source image: transparent.
        for (; x < mWidth; ++x)
            line[x] = 0 > threshold ? 0 : EmptyPixel;
    }
}

QImage WorkBuffer::toQImage() const
{
    // copy() detaches: the buffer keeps writing through its own pointer afterwards.
    return QImage::copy();
}

void WorkBuffer::addPadding(int padding)
{
    if (padding == 0)
        return;

    QList<double> values = allocateWorkList<double>(qint64(mWidth) * mHeight);
    // The transform measures the distance to the pixels of value 1: the solid area when growing,
    // the empty area when shrinking.
    const bool grow = padding > 0;
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            const bool solid = !isEmptyPixel(x, y);
            values[y * mWidth + x] = solid == grow ? 1.0 : 0.0;
        }
    }

    const QList<double> dist = distanceField(values.constData(), mWidth, mHeight);
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            const double d = dist[y * mWidth + x];
            if (grow) {
                if (padding >= d)
                    setFlags(x, y, 0);
            } else if (-padding >= d + 0.3) {
                setFlags(x, y, EmptyPixel);
            }
        }
    }
}

QList<double> WorkBuffer::distanceField(const double* image, int width, int height)
{
    if (width < 1 || height < 1)
        return {};
    const qint64 count = qint64(width) * height;
    // The transform indexes pixels with int; larger work lists could not be addressed.
    if (count > std::numeric_limits<int>::max())
        throw OutOfMemoryError();

    QList<double> gx = allocateWorkList<double>(count);
    QList<double> gy = allocateWorkList<double>(count);
    computegradient(image, width, height, gx.data(), gy.data());

    QList<short> distx = allocateWorkList<short>(count);
    QList<short> disty = allocateWorkList<short>(count);
    QList<double> dist = allocateWorkList<double>(count);
    edtaa3(image, gx.constData(), gy.constData(), width, height, distx.data(), disty.data(), dist.data());
    return dist;
}

} // namespace vx
