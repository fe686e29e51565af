#include "qel_tools/image/GTransparencyFill.h"

#include "qel_tools/core/Error.h"

#include <algorithm>
#include <new>

namespace {

bool isVisible(QRgb pixel)
{
    return (pixel >> 24) != 0;
}

// Bit i of the result is set when bit i - 1, i or i + 1 of the row is; `before` and `after` are the
// neighbouring words of the row (0 at its ends).
quint64 dilateWord(quint64 word, quint64 before, quint64 after)
{
    return word | (word << 1) | (before >> 63) | (word >> 1) | (after << 63);
}

} // namespace

void GTransparencyFill::PixelBits::reset(int width, int height)
{
    mWordsPerRow = (size_t(width) + 63) / 64;
    try {
        mWords.assign(mWordsPerRow * size_t(height), 0);
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

GTransparencyFill::GTransparencyFill(QImage image, GQImageEnhancements::PixelFormat format, uint rounds)
    : mImage(std::move(image)), mFormat(format), mRounds(rounds)
{
}

GTransparencyFill::~GTransparencyFill() = default;

QImage GTransparencyFill::run()
{
    if (mRounds == 0 || mImage.isNull())
        return mImage;
    if (mImage.format() != QImage::Format_ARGB32) {
        mImage = mImage.convertToFormat(QImage::Format_ARGB32);
        if (mImage.isNull())
            throw OutOfMemoryError();
    }
    mPixels = reinterpret_cast<QRgb*>(mImage.bits()); // detaches from the caller's copy
    if (!mPixels)
        throw OutOfMemoryError();
    mStride = size_t(mImage.bytesPerLine()) / sizeof(QRgb);
    mWidth = mImage.width();
    mHeight = mImage.height();

    initProcessBuffer();
    queueFirstRound();
    for (uint round = 0; round < mRounds; ++round) {
        const quint64 end = mQueue.pushedCount();
        if (mQueue.poppedCount() == end)
            break;
        while (mQueue.poppedCount() < end) {
            int x;
            int y;
            mQueue.pop(&x, &y);
            *pixel(x, y) = GQImageEnhancements::quantizeNearest(avgSurroundingColor(x, y), mFormat);
            mProcessed.set(x, y);
            addUnprocessedNeighborsToNextRound(x, y);
        }
    }
    return mImage;
}

// Visible pixels are processed and queued; a transparent pixel is queued when a visible pixel touches
// it, which is the visible set grown by one pixel in all eight directions. Both sets are built a
// 64-pixel word at a time.
void GTransparencyFill::initProcessBuffer()
{
    mProcessed.reset(mWidth, mHeight);
    mQueued.reset(mWidth, mHeight);
    const size_t words = mProcessed.wordsPerRow();
    const int tailBits = mWidth % 64;
    const quint64 lastWordMask = tailBits ? (quint64(1) << tailBits) - 1 : ~quint64(0);

    for (int y = 0; y < mHeight; ++y) {
        const QRgb* line = pixel(0, y);
        quint64* visible = mProcessed.row(y);
        for (int x = 0; x < mWidth; ++x) {
            if (isVisible(line[x]))
                visible[x >> 6] |= quint64(1) << (x & 63);
        }
        quint64* grown = mQueued.row(y);
        for (size_t j = 0; j < words; ++j) {
            grown[j] = dilateWord(visible[j], j > 0 ? visible[j - 1] : 0, j + 1 < words ? visible[j + 1] : 0);
        }
        grown[words - 1] &= lastWordMask;
    }

    // Vertical growth in place, keeping the row above as it was before this pass.
    std::vector<quint64> above(words, 0);
    std::vector<quint64> current(words);
    for (int y = 0; y < mHeight; ++y) {
        quint64* row = mQueued.row(y);
        std::copy(row, row + words, current.begin());
        const quint64* below = y + 1 < mHeight ? mQueued.row(y + 1) : nullptr;
        for (size_t j = 0; j < words; ++j)
            row[j] = above[j] | current[j] | (below ? below[j] : 0);
        above.swap(current);
    }
}

// The first round takes the queued but unprocessed pixels column by column, top to bottom within a
// column. The sets are row-major, so the columns are read 64 at a time: one word per row is gathered
// for the strip, then each column of the strip is walked over the rows that have any pixel in it.
void GTransparencyFill::queueFirstRound()
{
    const size_t words = mProcessed.wordsPerRow();
    std::vector<quint64> strip(static_cast<size_t>(mHeight));
    std::vector<int> rows;
    for (size_t j = 0; j < words; ++j) {
        rows.clear();
        quint64 columns = 0;
        for (int y = 0; y < mHeight; ++y) {
            const quint64 waiting = mQueued.row(y)[j] & ~mProcessed.row(y)[j];
            strip[size_t(y)] = waiting;
            if (waiting) {
                rows.push_back(y);
                columns |= waiting;
            }
        }
        while (columns) {
            const int bit = __builtin_ctzll(columns);
            columns &= columns - 1;
            const int x = int(j * 64) + bit;
            for (const int y : rows) {
                if ((strip[size_t(y)] >> bit) & 1u)
                    mQueue.push(x, y);
            }
        }
    }
}

QRgb GTransparencyFill::avgSurroundingColor(int x, int y) const
{
    const int x0 = std::max(x - 1, 0);
    const int x1 = std::min(x + 1, mWidth - 1);
    const int y0 = std::max(y - 1, 0);
    const int y1 = std::min(y + 1, mHeight - 1);
    uint red = 0;
    uint green = 0;
    uint blue = 0;
    uint n = 0;
    for (int ny = y0; ny <= y1; ++ny) {
        const QRgb* line = mPixels + size_t(ny) * mStride;
        for (int nx = x0; nx <= x1; ++nx) {
            if (mProcessed.test(nx, ny)) {
                red += qRed(line[nx]);
                green += qGreen(line[nx]);
                blue += qBlue(line[nx]);
                ++n;
            }
        }
    }
    // A queued pixel always touches a processed one, so n > 0.
    return qRgba(int((red + n / 2) / n), int((green + n / 2) / n), int((blue + n / 2) / n), 0);
}

void GTransparencyFill::addUnprocessedNeighborsToNextRound(int x, int y)
{
    const int x0 = std::max(x - 1, 0);
    const int x1 = std::min(x + 1, mWidth - 1);
    const int y0 = std::max(y - 1, 0);
    const int y1 = std::min(y + 1, mHeight - 1);
    for (int nx = x0; nx <= x1; ++nx) {
        for (int ny = y0; ny <= y1; ++ny) {
            if (!mQueued.test(nx, ny)) {
                mQueued.set(nx, ny);
                mQueue.push(nx, ny);
            }
        }
    }
}
