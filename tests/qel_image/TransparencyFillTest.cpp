/*
 * Checks the transparency fill against a slow, independent implementation on random images, then
 * pins single properties with small images whose results can be worked out by hand: ring growth,
 * rounding, fill order, output formats and an untouched input. The local helper fill() goes
 * through the static entry point, while the memory test constructs GTransparencyFill itself
 * because it also needs the peak queue size after the run. The pixel queue is compared step by
 * step with a std::deque, and the bounding box function is tested on a few hand-placed pixels.
 */
#include "ImageTestSupport.h"

#include "qel_tools/image/GPixelQueue.h"
#include "qel_tools/image/GQImageEnhancements.h"
#include "qel_tools/image/GTransparencyFill.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

using namespace vx;

using PF = GQImageEnhancements::PixelFormat;

namespace {

// The fill written the plain way: the initial pass column by column over every pixel, one queue
// entry per pixel index, byte flags instead of bit sets. The class under test must give the same
// pixels, whatever representation it uses to save memory.
QImage referenceFill(QImage image, PF format, uint rounds)
{
    const int w = image.width();
    const int h = image.height();
    const auto at = [w](int x, int y) { return size_t(y) * size_t(w) + size_t(x); };
    // A processed pixel has a colour that may enter an average; a queued one was visible at the
    // start or has already entered the queue. A pixel that is queued but not yet processed still
    // holds its old hidden colour, which must not leak into its neighbours.
    std::vector<char> processed(size_t(w) * size_t(h), 0);
    std::vector<char> queued(size_t(w) * size_t(h), 0);
    std::vector<int> queue;
    // Used only in the initial pass. Later the processed flags decide, because filled pixels can
    // still have alpha 0 and would look unfilled.
    const auto visible = [&](int x, int y) { return qAlpha(image.pixel(x, y)) != 0; };
    // The scan order becomes the queue order. It affects the colours, since a filled pixel is
    // averaged into those filled after it in the same round.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            if (visible(x, y)) {
                processed[at(x, y)] = queued[at(x, y)] = 1;
                continue;
            }
            bool touches = false;
            for (int nx = x - 1; nx <= x + 1; ++nx)
                for (int ny = y - 1; ny <= y + 1; ++ny)
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && visible(nx, ny))
                        touches = true;
            // The first ring: transparent pixels with a visible one among their eight neighbours.
            // Without any visible pixel the queue stays empty and the image comes back as it was.
            if (touches) {
                queue.push_back(y * w + x);
                queued[at(x, y)] = 1;
            }
        }
    }
    size_t read = 0;
    for (uint round = 0; round < rounds && read < queue.size(); ++round) {
        // The end is fixed before the round starts, so pixels appended during the round wait for
        // the next one. This makes each round one ring wide.
        const size_t end = queue.size();
        for (; read < end; ++read) {
            // Undoes y * w + x: with w = 5, index 13 gives x = 3 and y = 2.
            const int x = queue[read] % w;
            const int y = queue[read] / w;
            // n cannot stay 0, so the division below is defined: a pixel is queued only beside one
            // that is visible or was just processed.
            uint n = 0, r = 0, g = 0, b = 0;
            for (int nx = x - 1; nx <= x + 1; ++nx) {
                for (int ny = y - 1; ny <= y + 1; ++ny) {
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && processed[at(nx, ny)]) {
                        const QRgb c = image.pixel(nx, ny);
                        r += qRed(c);
                        g += qGreen(c);
                        b += qBlue(c);
                        ++n;
                    }
                }
            }
            // Adding n / 2 before dividing rounds to the nearest value: 255 and 0 from two
            // neighbours give (255 + 1) / 2 = 128. The average is passed on with alpha 0, and the
            // quantization for the format settles the alpha that is stored.
            const QRgb average = qRgba(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n), 0);
            image.setPixel(x, y, GQImageEnhancements::quantizeNearest(average, format));
            // Set at once rather than at the end of the round, so the next pixels of this round
            // already count this one.
            processed[at(x, y)] = 1;
            for (int nx = x - 1; nx <= x + 1; ++nx) {
                for (int ny = y - 1; ny <= y + 1; ++ny) {
                    if (nx >= 0 && ny >= 0 && nx < w && ny < h && !queued[at(nx, ny)]) {
                        // Marked when pushed, not when popped; otherwise a pixel with several
                        // filled neighbours would enter the queue more than once.
                        queued[at(nx, ny)] = 1;
                        queue.push_back(ny * w + nx);
                    }
                }
            }
        }
    }
    return image;
}

// Visible pixels of random colours scattered with the given density (in percent) on transparent
// pixels of random colours.
QImage sparseImage(int width, int height, int density, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Drawn for transparent pixels too, so they carry random hidden colours. A fill that
            // averaged an unfilled pixel by mistake would then give different results.
            const QRgb color = QRgb(random());
            // The remainder is 0 to 99, so density 0 makes no pixel visible and 100 makes all of
            // them visible.
            const bool visible = int(random() % 100) < density;
            // Setting the lowest alpha bit guarantees an alpha of at least 1, and clearing the top
            // byte gives exactly 0 while the colour stays.
            image.setPixel(x, y, visible ? (color | 0x01000000u) : (color & 0x00ffffffu));
        }
    }
    return image;
}

QImage transparent(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels. Starting from zero also means that any colour found
    // later was put there by the test or by the fill.
    image.fill(0);
    return image;
}

QImage fill(const QImage& image, PF format, uint rounds)
{
    return GQImageEnhancements::transparencyFill(image, format, rounds);
}

TEST(TransparencyFill, MatchesThePlainFormOnRandomImages)
{
    struct Case
    {
        int width, height, density;
        uint rounds;
        int format;
    };
    // Covers one-pixel rows and columns, widths at and just past multiples of 64, more rounds than
    // the image can use, an image with nothing visible, and each format number from 0 to 8.
    const Case cases[] = {
        {1, 1, 50, 3, 4},     {1, 17, 10, 4, 4},   {23, 1, 10, 4, 6},   {5, 5, 4, 2, 4},    {64, 3, 5, 9, 4},
        {65, 40, 2, 6, 4},    {130, 70, 1, 40, 4}, {70, 130, 30, 3, 0}, {31, 47, 50, 5, 1}, {47, 31, 8, 7, 2},
        {100, 100, 3, 12, 3}, {129, 64, 6, 5, 7},  {40, 40, 90, 4, 5},  {33, 65, 0, 5, 4},  {200, 150, 1, 1000, 4},
        {50, 50, 20, 8, 8},   {190, 70, 40, 3, 4}, {257, 9, 50, 2, 4},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        // Each case has its own seed, equal to its position in the table counted from 1, so a
        // failing case can be repeated alone.
        const QImage input = sparseImage(c.width, c.height, c.density, seed++);
        const PF format = PF(c.format);
        const QImage expected = referenceFill(input, format, c.rounds);
        const QImage actual = fill(input, format, c.rounds);
        EXPECT_EQ(imagetest::pixels(actual), imagetest::pixels(expected))
            << c.width << "x" << c.height << " density " << c.density << " rounds " << c.rounds;
        EXPECT_EQ(actual.format(), QImage::Format_ARGB32);
    }
}

TEST(TransparencyFill, SpreadsOneRingPerRoundAndKeepsAlphaZero)
{
    QImage image = transparent(5, 5);
    image.setPixel(2, 2, qRgba(255, 0, 0, 255));

    const QImage one = fill(image, PF::ARGB8888, 1);
    const QImage two = fill(image, PF::ARGB8888, 2);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool centre = x == 2 && y == 2;
            const bool inner = std::abs(x - 2) <= 1 && std::abs(y - 2) <= 1 && !centre;
            const QRgb filled = centre ? qRgba(255, 0, 0, 255) : qRgba(255, 0, 0, 0);
            // After one round the outer ring must still be transparent black; the second round
            // reaches it. The average of equal reds is the same red, so the colour does not fade
            // with distance.
            EXPECT_EQ(one.pixel(x, y), centre || inner ? filled : 0u) << x << "," << y;
            EXPECT_EQ(two.pixel(x, y), filled) << x << "," << y;
        }
    }
}

TEST(TransparencyFill, AveragesNeighboursWithRounding)
{
    // (1, 0) sees red at (0, 0) and blue at (2, 0); nothing else is visible or filled before it.
    QImage image = transparent(3, 1);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(2, 0, qRgba(0, 0, 255, 255));
    // Red and blue are each (255 + 0 + 1) / 2 = 128.
    EXPECT_EQ(fill(image, PF::ARGB8888, 1).pixel(1, 0), qRgba(128, 0, 128, 0));
}

TEST(TransparencyFill, CountsPixelsFilledEarlierInTheSameRound)
{
    // Red at (0, 0), blue at (2, 1); the first round fills column by column, top to bottom:
    // (0, 1) from red alone; (1, 0) from red, blue and the red just written at (0, 1);
    // (1, 1) from red, red, blue and (1, 0); (2, 0) from blue, (1, 0) and (1, 1).
    QImage image = transparent(3, 2);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(2, 1, qRgba(0, 0, 255, 255));
    const QImage result = fill(image, PF::ARGB8888, 1);
    EXPECT_EQ(result.pixel(0, 1), qRgba(255, 0, 0, 0));
    EXPECT_EQ(result.pixel(1, 0), qRgba(170, 0, 85, 0));
    EXPECT_EQ(result.pixel(1, 1), qRgba(170, 0, 85, 0));
    // Red is (170 + 170 + 0 + 1) / 3 = 113 and blue (85 + 85 + 255 + 1) / 3 = 142. Averaging only
    // the pixels visible at the start would give pure blue here.
    EXPECT_EQ(result.pixel(2, 0), qRgba(113, 0, 142, 0));
}

TEST(TransparencyFill, FillsEdgePixelsInTheFirstRound)
{
    // One visible pixel on each border, paired by index with a neighbour on the same border, whose
    // neighbourhood is cut off by the image edge.
    const QPoint opaque[] = {{0, 2}, {4, 2}, {2, 0}, {2, 4}};
    const QPoint edge[] = {{0, 1}, {4, 3}, {1, 0}, {3, 4}};
    for (int i = 0; i < 4; ++i) {
        QImage image = transparent(5, 5);
        image.setPixel(opaque[i], qRgba(10, 20, 30, 255));
        EXPECT_EQ(fill(image, PF::ARGB8888, 1).pixel(edge[i]), qRgba(10, 20, 30, 0)) << i;
    }
}

TEST(TransparencyFill, OpaqueFormatsMakeFilledPixelsOpaqueAndKeepTheOriginals)
{
    QImage image = transparent(3, 1);
    image.setPixel(0, 0, qRgba(100, 100, 100, 255));
    // Any alpha above 0 counts as visible, so this pixel contributes with full weight.
    image.setPixel(2, 0, qRgba(101, 3, 200, 7)); // barely visible

    const QImage rgb565 = fill(image, PF::RGB565, 1);
    // (100 + 101) / 2 = 101 (rounded up), (100 + 3) / 2 = 52, (100 + 200) / 2 = 150.
    EXPECT_EQ(rgb565.pixel(1, 0), qRgba(GQImageEnhancements::quant_nn5[101], GQImageEnhancements::quant_nn6[52],
                                        GQImageEnhancements::quant_nn5[150], 255));
    // Quantization applies to filled pixels only: visible ones keep their exact colour and even an
    // alpha of 7.
    EXPECT_EQ(rgb565.pixel(0, 0), image.pixel(0, 0));
    EXPECT_EQ(rgb565.pixel(2, 0), image.pixel(2, 0));

    QImage grey = transparent(2, 1);
    grey.setPixel(0, 0, qRgba(100, 100, 100, 255));
    EXPECT_EQ(fill(grey, PF::RGB565, 1).pixel(1, 0), qRgba(99, 101, 99, 255));
    EXPECT_EQ(fill(grey, PF::RGB888, 1).pixel(1, 0), qRgba(100, 100, 100, 255));
    EXPECT_EQ(fill(grey, PF::ARGB1111, 1).pixel(0, 0), grey.pixel(0, 0));
}

TEST(TransparencyFill, LeavesImagesWithNothingToDoUnchanged)
{
    const QImage sparse = sparseImage(9, 7, 20, 5);
    // Zero rounds leave even the pixels next to visible ones alone.
    EXPECT_EQ(imagetest::pixels(fill(sparse, PF::ARGB8888, 0)), imagetest::pixels(sparse));

    const QImage allVisible = sparseImage(9, 7, 100, 6);
    EXPECT_EQ(imagetest::pixels(fill(allVisible, PF::ARGB1111, 5)), imagetest::pixels(allVisible));

    // With no visible pixel there is nothing to start from, so the hidden colours and alpha 0 stay
    // even for an opaque format.
    const QImage noneVisible = sparseImage(9, 7, 0, 7);
    EXPECT_EQ(imagetest::pixels(fill(noneVisible, PF::RGB888, 5)), imagetest::pixels(noneVisible));

    EXPECT_TRUE(fill(QImage(), PF::ARGB8888, 3).isNull());
}

TEST(TransparencyFill, LeavesTheCallersImageAlone)
{
    QImage image = transparent(3, 3);
    image.setPixel(1, 1, qRgba(9, 9, 9, 255));
    // A deep copy. A plain assignment would share the pixel data, and a fill writing into it would
    // change both images unnoticed.
    const QImage before = image.copy();
    fill(image, PF::ARGB8888, 2);
    EXPECT_EQ(imagetest::pixels(image), imagetest::pixels(before));
}

TEST(TransparencyFill, ConvertsOtherFormatsToArgb32)
{
    QImage image = transparent(3, 1);
    image.setPixel(0, 0, qRgba(200, 0, 0, 255));
    // The premultiplied format cannot keep a colour under alpha 0, so the result checked below
    // depends on the conversion to ARGB32.
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage result = fill(premultiplied, PF::ARGB8888, 1);
    EXPECT_EQ(result.format(), QImage::Format_ARGB32);
    EXPECT_EQ(result.pixel(1, 0), qRgba(200, 0, 0, 0));
}

TEST(TransparencyFill, QueueHoldsAboutAByteAPixelAndNeverTheWholeImage)
{
    // A wide, sparse image: the first round's frontier is small, so the queue stays far below
    // four bytes per pixel even though every transparent pixel is filled.
    const int side = 1500;
    QImage image = transparent(side, side);
    for (int i = 100; i < side; i += 300)
        image.setPixel(i, i, qRgba(1, 2, 3, 255));
    // Twice the side is more rounds than the fill can need, so it ends because the queue runs
    // empty.
    GTransparencyFill fill(image, PF::ARGB8888, 2 * side);
    const QImage result = fill.run();
    // The corner is among the last to be reached: the nearest visible pixel, (700, 700), is 799
    // rings away.
    EXPECT_EQ(qRed(result.pixel(side - 1, 0)), 1);
    // The limit is 1500 * 1500 / 4 = 562500 bytes.
    EXPECT_LT(fill.peakQueueBytes(), size_t(side) * size_t(side) / 4);
}

TEST(PixelQueue, GivesBackWhatWasPushedAcrossChunksAndLongJumps)
{
    std::mt19937 random(42);
    GPixelQueue queue;
    std::deque<std::pair<int, int>> expected;
    int x = 0;
    int y = 0;
    // Mostly short steps, some long jumps and extreme coordinates; pops interleaved so that read
    // chunks are released and reused.
    for (int i = 0; i < 3000000; ++i) {
        const unsigned kind = random() % 100;
        if (kind < 90) {
            // Steps of -7 to 7 from the last ordinary coordinate, which may become negative.
            x += int(random() % 15) - 7;
            y += int(random() % 15) - 7;
        } else if (kind < 99) {
            x = int(random() % 100000);
            y = int(random() % 100000);
        } else {
            // A coordinate at either end of the range, between two ordinary ones.
            const int extreme = (random() & 1) ? 2147483647 : -2147483647 - 1;
            queue.push(extreme, -extreme - 1);
            expected.emplace_back(extreme, -extreme - 1);
        }
        queue.push(x, y);
        expected.emplace_back(x, y);
        // About one pop for three pushes, so some two million entries remain for the loop below.
        // The push just above guarantees that the queue is not empty here.
        if (random() % 3 == 0) {
            int px, py;
            queue.pop(&px, &py);
            // Stops at the first mismatch, since one lost or altered entry would make the
            // following comparisons fail as well.
            ASSERT_EQ(std::make_pair(px, py), expected.front()) << i;
            expected.pop_front();
        }
    }
    while (!expected.empty()) {
        ASSERT_FALSE(queue.isEmpty());
        int px, py;
        queue.pop(&px, &py);
        ASSERT_EQ(std::make_pair(px, py), expected.front());
        expected.pop_front();
    }
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.pushedCount(), queue.poppedCount());
}

TEST(NonTransparentArea, BoundsTheVisiblePixels)
{
    QImage image = transparent(8, 6);
    EXPECT_TRUE(GQImageEnhancements::nonTransparentArea(image, 0).isNull());

    image.setPixel(2, 1, qRgba(0, 0, 0, 1));
    image.setPixel(5, 3, qRgba(0, 0, 0, 200));
    // Both corners belong to the box, so it is 4 wide and 3 high.
    EXPECT_EQ(GQImageEnhancements::nonTransparentArea(image, 0), QRect(QPoint(2, 1), QPoint(5, 3)));
    // Alpha must be above the threshold.
    EXPECT_EQ(GQImageEnhancements::nonTransparentArea(image, 1), QRect(5, 3, 1, 1));
    EXPECT_TRUE(GQImageEnhancements::nonTransparentArea(image, 200).isNull());

    // A pixel left of and one right of the box found so far, in a later row, still widen it.
    image.setPixel(0, 4, qRgba(0, 0, 0, 9));
    image.setPixel(7, 4, qRgba(0, 0, 0, 9));
    image.setPixel(3, 4, qRgba(0, 0, 0, 9));
    EXPECT_EQ(GQImageEnhancements::nonTransparentArea(image, 0), QRect(QPoint(0, 1), QPoint(7, 4)));

    // Visible pixels in a single row still have a box, one row high.
    QImage row = transparent(8, 6);
    row.setPixel(1, 2, qRgba(0, 0, 0, 255));
    row.setPixel(6, 2, qRgba(0, 0, 0, 255));
    EXPECT_EQ(GQImageEnhancements::nonTransparentArea(row, 0), QRect(QPoint(1, 2), QPoint(6, 2)));
}

} // namespace
