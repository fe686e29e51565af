#include "qel_tools/image/GTransparencyFill.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"

#include <algorithm>
#include <memory>
#include <new>

namespace vx {

namespace {

// Rows, strips of 64 columns and queued pixels between two questions to the abort check: each a few
// milliseconds of work on an 8192-pixel atlas.
constexpr int kRowsPerStopCheck = 256;
constexpr quint64 kQueuedPixelsPerStopCheck = quint64(1) << 18;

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

// Division of a sum of at most 9 x 255 by n (1..9) as a multiplication: with ceil(2^20 / n) the
// error stays below 2295 / 2^20, far less than the 1/9 that separates the quotient from the next
// integer, so the result is exact.
constexpr int kReciprocalShift = 20;
constexpr uint kReciprocal[10] = {0,
                                  (1u << kReciprocalShift),
                                  (1u << kReciprocalShift) / 2,
                                  (1u << kReciprocalShift) / 3 + 1,
                                  (1u << kReciprocalShift) / 4,
                                  (1u << kReciprocalShift) / 5 + 1,
                                  (1u << kReciprocalShift) / 6 + 1,
                                  (1u << kReciprocalShift) / 7 + 1,
                                  (1u << kReciprocalShift) / 8,
                                  (1u << kReciprocalShift) / 9 + 1};

constexpr bool reciprocalsAreExact()
{
    for (uint n = 1; n <= 9; ++n)
        for (uint sum = 0; sum <= 9 * 255 + 4; ++sum)
            if (((sum * kReciprocal[n]) >> kReciprocalShift) != sum / n)
                return false;
    return true;
}
static_assert(reciprocalsAreExact(), "the reciprocal table must divide exactly");

template <typename T>
void allocate(std::vector<T>& vector, size_t size)
{
    try {
        vector.assign(size, T());
    } catch (const std::bad_alloc&) {
        throw OutOfMemoryError();
    }
}

} // namespace

void GTransparencyFill::PixelBits::reset(int width, int height)
{
    mWordsPerRow = (size_t(width) + 63) / 64;
    allocate(mWords, mWordsPerRow * size_t(height));
}

class GTransparencyFill::ImageView
{
public:
    explicit ImageView(GTransparencyFill& fill)
        : mFill(fill)
    {
    }

    QRgb pixel(int x, int y) const { return *mFill.pixel(x, y); }
    void setPixel(int x, int y, QRgb color) { *mFill.pixel(x, y) = color; }
    bool processed(int x, int y) const { return mFill.mProcessed.test(x, y); }
    void setProcessed(int x, int y) { mFill.mProcessed.set(x, y); }
    bool queued(int x, int y) const { return mFill.mQueued.test(x, y); }
    void setQueued(int x, int y) { mFill.mQueued.set(x, y); }
    void prefetch(int x, int y) const { mFill.prefetchNeighbourhood(x, y); }

private:
    GTransparencyFill& mFill;
};

// Columns first..last of the image, pixels and flags, each column contiguous.
class GTransparencyFill::StripView
{
public:
    enum : uchar
    {
        Processed = 1,
        Queued = 2
    };

    // Buffers for up to 66 columns of the given height, allocated once for all strips.
    explicit StripView(int height)
        : mHeight(size_t(height))
    {
        allocate(mPixels, 66 * mHeight);
        allocate(mFlags, 66 * mHeight);
    }

    // Chooses columns first..last (at most 66) and copies them in. Both copies go through blocks of
    // rows, so that each column of the buffer is written a cache line at a time while the block's rows
    // stay cached; the flags travel as the (at most three) words of the bit sets that the columns lie in.
    void load(const GTransparencyFill& fill, int first, int last)
    {
        mFirst = first;
        mLast = last;
        mFirstWord = first >> 6;
        mWordCount = (last >> 6) - mFirstWord + 1;
        forEachBlock([&](int y0, int y1, BlockWords& processed, BlockWords& queued) {
            readWords(fill.mProcessed, y0, y1, processed);
            readWords(fill.mQueued, y0, y1, queued);
            for (int x = mFirst; x <= mLast; ++x) {
                const int k = (x >> 6) - mFirstWord;
                const int bit = x & 63;
                for (int y = y0; y < y1; ++y) {
                    const size_t i = index(x, y);
                    mPixels[i] = *fill.pixel(x, y);
                    mFlags[i] = uchar(((processed[y - y0][k] >> bit) & 1u) * Processed
                                      | ((queued[y - y0][k] >> bit) & 1u) * Queued);
                }
            }
        });
    }

    // Writes back the pixels of columns from..to and the flags of every column.
    void store(GTransparencyFill& fill, int from, int to) const
    {
        forEachBlock([&](int y0, int y1, BlockWords& processed, BlockWords& queued) {
            for (int x = mFirst; x <= mLast; ++x) {
                const int k = (x >> 6) - mFirstWord;
                const int bit = x & 63;
                const bool copy = x >= from && x <= to;
                for (int y = y0; y < y1; ++y) {
                    const size_t i = index(x, y);
                    if (copy)
                        *fill.pixel(x, y) = mPixels[i];
                    processed[y - y0][k] |= quint64(mFlags[i] & Processed ? 1 : 0) << bit;
                    queued[y - y0][k] |= quint64(mFlags[i] & Queued ? 1 : 0) << bit;
                }
            }
            writeWords(fill.mProcessed, y0, y1, processed);
            writeWords(fill.mQueued, y0, y1, queued);
        });
    }

    QRgb pixel(int x, int y) const { return mPixels[index(x, y)]; }
    void setPixel(int x, int y, QRgb color) { mPixels[index(x, y)] = color; }
    bool processed(int x, int y) const { return mFlags[index(x, y)] & Processed; }
    void setProcessed(int x, int y) { mFlags[index(x, y)] |= Processed; }
    bool queued(int x, int y) const { return mFlags[index(x, y)] & Queued; }
    void setQueued(int x, int y) { mFlags[index(x, y)] |= Queued; }
    void prefetch(int, int) const { }

private:
    static constexpr int kBlockRows = 16;
    using BlockWords = quint64[kBlockRows][3];

    // step(firstRow, endRow, processedWords, queuedWords) for each block of rows; the words start
    // cleared.
    template <typename Step>
    void forEachBlock(const Step& step) const
    {
        const int height = int(mHeight);
        for (int y0 = 0; y0 < height; y0 += kBlockRows) {
            BlockWords processed = {};
            BlockWords queued = {};
            step(y0, std::min(y0 + kBlockRows, height), processed, queued);
        }
    }

    void readWords(const PixelBits& bits, int y0, int y1, BlockWords& words) const
    {
        for (int y = y0; y < y1; ++y)
            for (int k = 0; k < mWordCount; ++k)
                words[y - y0][k] = bits.row(y)[mFirstWord + k];
    }

    void writeWords(PixelBits& bits, int y0, int y1, const BlockWords& words) const
    {
        for (int y = y0; y < y1; ++y)
            for (int k = 0; k < mWordCount; ++k)
                bits.row(y)[mFirstWord + k] |= words[y - y0][k];
    }

    size_t index(int x, int y) const { return size_t(x - mFirst) * mHeight + size_t(y); }

    int mFirst = 0;
    int mLast = -1;
    int mFirstWord = 0;
    int mWordCount = 0; // words of the bit sets that columns first..last lie in, at most three
    size_t mHeight;
    std::vector<QRgb> mPixels;
    std::vector<uchar> mFlags;
};

GTransparencyFill::GTransparencyFill(QImage image, GQImageEnhancements::PixelFormat format, uint rounds,
                                     const IAbortCheck* abortCheck)
    : mImage(std::move(image))
    , mFormat(format)
    , mRounds(rounds)
    , mAbortCheck(abortCheck)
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
    fillFirstRound();
    fillQueuedRounds();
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
        if (y % kRowsPerStopCheck == 0)
            throwIfAborted(mAbortCheck);
        const QRgb* line = pixel(0, y);
        quint64* visible = mProcessed.row(y);
        for (int x = 0; x < mWidth; ++x) {
            visible[x >> 6] |= quint64(isVisible(line[x]) ? 1 : 0) << (x & 63);
        }
        quint64* grown = mQueued.row(y);
        for (size_t j = 0; j < words; ++j)
            grown[j] = dilateWord(visible[j], j > 0 ? visible[j - 1] : 0, j + 1 < words ? visible[j + 1] : 0);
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

// The first round fills the queued but unprocessed pixels column by column, top to bottom within a
// column; a pixel sees the ones filled before it. It goes through strips of 64 columns (one word of
// the bit sets). Walking down a column of a row-major image waits for memory at every pixel; where a
// strip has many pixels to fill (ragged alpha), the strip and the column on each side of it are
// copied into column-major buffers, filled there in the same order, and copied back.
//
// The pixels of a strip's round are read from the bit sets before the strip to its left is filled:
// filling a column queues pixels of the next column for the second round, and those must not be
// taken for first-round pixels.
void GTransparencyFill::fillFirstRound()
{
    const size_t words = mProcessed.wordsPerRow();
    std::vector<quint64> strip;
    std::vector<quint64> nextStrip;
    allocate(strip, size_t(mHeight));
    allocate(nextStrip, size_t(mHeight));
    std::vector<int> rows;
    std::unique_ptr<StripView> stripCopy; // made when the first strip needs copying
    const auto waitingPixels = [&](size_t j, std::vector<quint64>& out) {
        for (int y = 0; y < mHeight; ++y)
            out[size_t(y)] = mQueued.row(y)[j] & ~mProcessed.row(y)[j];
    };

    waitingPixels(0, nextStrip);
    for (size_t j = 0; j < words; ++j) {
        throwIfAborted(mAbortCheck);
        strip.swap(nextStrip);
        if (j + 1 < words)
            waitingPixels(j + 1, nextStrip);

        quint64 columns = 0;
        size_t waiting = 0;
        rows.clear();
        for (int y = 0; y < mHeight; ++y) {
            if (strip[size_t(y)]) {
                columns |= strip[size_t(y)];
                waiting += size_t(__builtin_popcountll(strip[size_t(y)]));
                rows.push_back(y);
            }
        }
        if (!columns)
            continue;

        const int x0 = int(j * 64);
        const int x1 = std::min(x0 + 63, mWidth - 1);
        const auto fillStrip = [&](auto& view) {
            quint64 left = columns;
            while (left) {
                const int bit = __builtin_ctzll(left);
                left &= left - 1;
                for (size_t k = 0; k < rows.size(); ++k) {
                    if (!((strip[size_t(rows[k])] >> bit) & 1u))
                        continue;
                    view.prefetch(x0 + bit, rows[std::min(k + 8, rows.size() - 1)]);
                    fillPixel(view, x0 + bit, rows[k]);
                }
            }
        };
        // Copying a strip costs about as much as visiting a few pixels of each of its rows, so only
        // strips with many pixels to fill are copied; the others are filled in place.
        if (waiting > size_t(mHeight) * 4) {
            if (!stripCopy)
                stripCopy = std::make_unique<StripView>(mHeight);
            stripCopy->load(*this, std::max(x0 - 1, 0), std::min(x1 + 1, mWidth - 1));
            fillStrip(*stripCopy);
            stripCopy->store(*this, x0, x1);
        } else {
            ImageView view(*this);
            fillStrip(view);
        }
    }
}

// The later rounds come from the queue, whose entries run roughly down columns as well. The next few
// entries of the round are read ahead and their neighbourhoods prefetched; they are still filled
// strictly in queue order.
void GTransparencyFill::fillQueuedRounds()
{
    constexpr int kAhead = 16;
    QPoint ahead[kAhead];
    ImageView view(*this);
    for (uint round = 1; round < mRounds; ++round) {
        const quint64 end = mQueue.pushedCount();
        if (mQueue.poppedCount() == end)
            break;
        int first = 0;
        int count = 0;
        const auto readAhead = [&] {
            int x;
            int y;
            mQueue.pop(&x, &y);
            ahead[(first + count) % kAhead] = QPoint(x, y);
            ++count;
            prefetchNeighbourhood(x, y);
        };
        while (count < kAhead && mQueue.poppedCount() < end)
            readAhead();
        while (count > 0) {
            const QPoint p = ahead[first];
            first = (first + 1) % kAhead;
            --count;
            if (mQueue.poppedCount() < end)
                readAhead();
            if (mQueue.poppedCount() % kQueuedPixelsPerStopCheck == 0)
                throwIfAborted(mAbortCheck);
            fillPixel(view, p.x(), p.y());
        }
    }
}

template <typename View>
void GTransparencyFill::fillPixel(View& view, int x, int y)
{
    view.setPixel(x, y, GQImageEnhancements::quantizeNearest(avgSurroundingColor(view, x, y), mFormat));
    view.setProcessed(x, y);
    addUnprocessedNeighborsToNextRound(view, x, y);
}

template <typename View>
QRgb GTransparencyFill::avgSurroundingColor(const View& view, int x, int y) const
{
    const int x0 = std::max(x - 1, 0);
    const int x1 = std::min(x + 1, mWidth - 1);
    const int y0 = std::max(y - 1, 0);
    const int y1 = std::min(y + 1, mHeight - 1);
    uint red = 0;
    uint green = 0;
    uint blue = 0;
    uint n = 0;
    for (int nx = x0; nx <= x1; ++nx) {
        for (int ny = y0; ny <= y1; ++ny) {
            // Without branches: on ragged alpha whether a neighbour counts is a coin toss.
            const uint counts = view.processed(nx, ny) ? 1u : 0u;
            const QRgb color = view.pixel(nx, ny);
            red += counts * qRed(color);
            green += counts * qGreen(color);
            blue += counts * qBlue(color);
            n += counts;
        }
    }
    // A queued pixel always touches a processed one, so 1 <= n <= 8.
    const auto average = [n](uint sum) { return int(((sum + n / 2) * kReciprocal[n]) >> kReciprocalShift); };
    return qRgba(average(red), average(green), average(blue), 0);
}

template <typename View>
void GTransparencyFill::addUnprocessedNeighborsToNextRound(View& view, int x, int y)
{
    const int x0 = std::max(x - 1, 0);
    const int x1 = std::min(x + 1, mWidth - 1);
    const int y0 = std::max(y - 1, 0);
    const int y1 = std::min(y + 1, mHeight - 1);
    for (int nx = x0; nx <= x1; ++nx) {
        for (int ny = y0; ny <= y1; ++ny) {
            if (!view.queued(nx, ny)) {
                view.setQueued(nx, ny);
                mQueue.push(nx, ny);
            }
        }
    }
}

void GTransparencyFill::prefetchNeighbourhood(int x, int y) const
{
    const int x0 = std::max(x - 1, 0);
    const int y0 = std::max(y - 1, 0);
    const int y1 = std::min(y + 1, mHeight - 1);
    for (int ny = y0; ny <= y1; ++ny) {
        __builtin_prefetch(pixel(x0, ny), 1);
        __builtin_prefetch(mProcessed.row(ny) + (x0 >> 6), 1);
        __builtin_prefetch(mQueued.row(ny) + (x0 >> 6), 1);
    }
}

} // namespace vx
