#pragma once

#include "qel_tools/image/GPixelQueue.h"
#include "qel_tools/image/GQImageEnhancements.h"

#include <QImage>

#include <vector>

namespace vx {

class IAbortCheck;

// One run of the transparency fill over one image: fully transparent pixels next to coloured ones
// take the rounded average colour of their coloured neighbours (the 3 x 3 block around them), one
// ring of pixels per round, and keep alpha 0 unless the pixel format makes them opaque.
//
// Memory: besides the image, two bits per pixel, a queue of the pixels waiting for the current and
// the next round at about one byte each (GPixelQueue), and a copy of 66 columns. The first round,
// which can hold nearly every pixel of an image with ragged alpha, is read from the bit sets strip by
// strip instead of being queued, so a queue of every pixel never exists.
class GTransparencyFill
{
public:
    // The image should be ARGB32; any other format is converted to it first. The abort check (not
    // owned, may be null) is asked every few milliseconds of the run.
    GTransparencyFill(QImage image, GQImageEnhancements::PixelFormat format, uint rounds,
                      const IAbortCheck* abortCheck = nullptr);
    ~GTransparencyFill();

    GTransparencyFill(const GTransparencyFill&) = delete;
    GTransparencyFill& operator=(const GTransparencyFill&) = delete;

    // Runs the fill and returns the filled image. Throws OutOfMemoryError, and AbortedError once the
    // abort check answers.
    QImage run();

    // The most memory the work queue held at one time during run().
    size_t peakQueueBytes() const { return mQueue.peakBytes(); }

private:
    // One bit per pixel, rows padded to whole 64-bit words.
    class PixelBits
    {
    public:
        void reset(int width, int height);
        bool test(int x, int y) const { return (row(y)[x >> 6] >> (x & 63)) & 1u; }
        void set(int x, int y) { row(y)[x >> 6] |= quint64(1) << (x & 63); }
        quint64* row(int y) { return mWords.data() + size_t(y) * mWordsPerRow; }
        const quint64* row(int y) const { return mWords.data() + size_t(y) * mWordsPerRow; }
        size_t wordsPerRow() const { return mWordsPerRow; }

    private:
        std::vector<quint64> mWords;
        size_t mWordsPerRow = 0;
    };

    // Where one step of the fill reads and writes: the image with the bit sets, or a strip of
    // columns buffered column-major.
    class ImageView;
    class StripView;

    void initProcessBuffer();
    void fillFirstRound();
    void fillQueuedRounds();
    template <typename View>
    void fillPixel(View& view, int x, int y);
    // The rounded average colour of the processed pixels around (x, y), alpha 0.
    template <typename View>
    QRgb avgSurroundingColor(const View& view, int x, int y) const;
    template <typename View>
    void addUnprocessedNeighborsToNextRound(View& view, int x, int y);
    void prefetchNeighbourhood(int x, int y) const;
    QRgb* pixel(int x, int y) const { return mPixels + size_t(y) * mStride + size_t(x); }

    QImage mImage;
    QRgb* mPixels = nullptr;
    size_t mStride = 0; // in pixels
    int mWidth = 0;
    int mHeight = 0;
    GQImageEnhancements::PixelFormat mFormat;
    uint mRounds;
    const IAbortCheck* mAbortCheck;
    PixelBits mProcessed; // the pixel has a colour to give: visible from the start, or filled
    PixelBits mQueued;    // visible, or queued once already
    GPixelQueue mQueue;
};

} // namespace vx
