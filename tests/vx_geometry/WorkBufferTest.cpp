/*
 * Checks the per-pixel flag buffer made from an image's alpha, and the outline walk that runs on
 * it. The buffer tests cover the threshold, growing and shrinking of the solid area, and the
 * export as an indexed image, mostly by comparing rows of text. The walk tests give a
 * MarchingSquare a pointer to a buffer: it reads which pixels are solid and writes its traced
 * marks into the same buffer, so the flags are checked after the walk.
 */
#include "geometry/WorkBuffer.h"
#include "geometry/MarchingSquare.h"
#include "geometry/TracerError.h"
#include "geometry/WorkList.h"

#include "TestMasks.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace vx;

namespace {

// The solid pixels of a buffer as rows of '#' and '.'.
QStringList solidRows(const WorkBuffer& buffer)
{
    QStringList rows;
    for (int y = 0; y < buffer.height(); ++y) {
        QString row;
        for (int x = 0; x < buffer.width(); ++x)
            row += buffer.isEmptyPixel(x, y) ? QLatin1Char('.') : QLatin1Char('#');
        rows << row;
    }
    return rows;
}

QStringList rows(const QList<const char*>& text)
{
    QStringList result;
    for (const char* row : text)
        result << QString::fromLatin1(row);
    return result;
}

// A pixel is solid when its alpha is strictly greater than the threshold, so -1 makes even alpha 0
// solid and 255 leaves nothing solid.
struct ThresholdCase
{
    int alpha;
    int threshold;
    bool solid;
};

TEST(WorkBuffer, AlphaAboveThresholdIsSolid)
{
    const ThresholdCase cases[] = {
        {0, 0, false}, {1, 0, true}, {128, 128, false}, {129, 128, true}, {0, -1, true}, {255, 255, false},
    };
    for (const ThresholdCase& c : cases) {
        for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_Alpha8,
                                      QImage::Format_RGBA8888}) {
            // The pixel is set in one format and then converted, so each format gets the same
            // alpha. Its colour is black, which premultiplying does not alter.
            QImage image(1, 1, QImage::Format_ARGB32);
            image.setPixel(0, 0, qRgba(0, 0, 0, c.alpha));
            const WorkBuffer buffer(image.convertToFormat(format), c.threshold, 0);
            EXPECT_EQ(!buffer.isEmptyPixel(0, 0), c.solid)
                << "alpha " << c.alpha << " threshold " << c.threshold << " format " << format;
            // A new buffer carries no traced or processed marks.
            EXPECT_EQ(buffer.flags(0, 0) & ~WorkBuffer::EmptyPixel, 0);
        }
    }
    // Images without alpha are opaque.
    QImage grey(2, 1, QImage::Format_Grayscale8);
    // The pixels are black, but without an alpha channel they count as 255, which is above 254.
    grey.fill(0);
    const WorkBuffer buffer(grey, 254, 0);
    EXPECT_FALSE(buffer.isEmptyPixel(1, 0));
}

TEST(WorkBuffer, ColourTableShowsEveryFlagCombination)
{
    WorkBuffer buffer(maskFromRows({"#."}), 0, 0);
    buffer.setFlag(0, 0, WorkBuffer::TracedRight);
    const QImage image = buffer.toQImage();
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    // Six flag bits give 64 combinations, one colour for each.
    ASSERT_EQ(image.colorCount(), 64);
    // Red is the low four bits of the index: 5 gives 5, and 57 gives 9.
    EXPECT_EQ(image.color(5), qRgba(5, 200, 128, 255));
    EXPECT_EQ(image.color(16 + 32 + 9), qRgba(9, 0, 128, 255));
    // The index of a pixel is its flag byte unchanged.
    EXPECT_EQ(image.pixelIndex(0, 0), int(WorkBuffer::TracedRight));
    EXPECT_EQ(image.pixelIndex(1, 0), int(WorkBuffer::EmptyPixel));

    // The image is a copy: later flags do not show in it.
    buffer.setFlag(1, 0, WorkBuffer::ProcessedPixel);
    EXPECT_EQ(image.pixelIndex(1, 0), int(WorkBuffer::EmptyPixel));
}

TEST(WorkBuffer, InitFromSmallerImageTreatsUncoveredPixelsAsTransparent)
{
    WorkBuffer buffer(maskFromRows({"...", "..."}), 0, 0);
    // The buffer keeps its 3 x 2 size; the image covers just the first two pixels of the top row.
    buffer.initFromQImage(maskFromRows({"##"}), 0);
    EXPECT_EQ(solidRows(buffer), rows({"##.", "..."}));
}

// Positive padding grows the solid area, negative padding shrinks it.
struct PaddingCase
{
    const char* name;
    QList<const char*> input;
    int padding;
    QList<const char*> expected;
};

TEST(WorkBuffer, PaddingGrowsAndShrinksByDistance)
{
    // Growing by 1 still reaches a diagonal neighbour at distance 1.41. Growing by 2 reaches
    // offset (2, 1) at 2.24, but not (2, 2) at 2.83. Shrinking measures from empty pixels inside
    // the image; the image's edge does not count as empty, so a fully solid mask stays whole.
    const PaddingCase cases[] = {
        {"grow 1 adds the eight neighbours",
         {".....", ".....", "..#..", ".....", "....."},
         1,
         {".....", ".###.", ".###.", ".###.", "....."}},
        {"grow 2 reaches all but the far corners",
         {".....", ".....", "..#..", ".....", "....."},
         2,
         {".###.", "#####", "#####", "#####", ".###."}},
        {"shrink 1 removes pixels beside empty ones, not diagonal ones",
         {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
         -1,
         {".......", ".......", "..###..", "..###..", "..###..", ".......", "......."}},
        {"shrink 1 keeps a pixel that touches empty ones only at a corner", {"#.", "##"}, -1, {"..", "#."}},
        {"shrink without any empty pixel changes nothing", {"##", "##"}, -3, {"##", "##"}},
    };
    for (const PaddingCase& c : cases) {
        const WorkBuffer buffer(maskFromRows(c.input), 0, c.padding);
        EXPECT_EQ(solidRows(buffer), rows(c.expected)) << c.name;
    }
}

TEST(WorkBuffer, WorkListBeyondAnyMemoryThrows)
{
    // 2^60 doubles take 2^63 bytes, one more than a signed 64-bit size can hold. A negative count
    // fails with the same error, and a valid list comes back filled with zeros.
    EXPECT_THROW(geometry_detail::allocateWorkList<double>(qint64(1) << 60), OutOfMemoryError);
    EXPECT_THROW(geometry_detail::allocateWorkList<short>(-1), OutOfMemoryError);
    EXPECT_EQ(geometry_detail::allocateWorkList<short>(3), QList<short>({0, 0, 0}));
}

TEST(MarchingSquare, SensorValueCountsSetPixelsAroundVertex)
{
    WorkBuffer buffer(maskFromRows({"#.", ".#"}), 0, 0);
    const MarchingSquare square(&buffer);
    // Vertex (x, y) is the top left corner of pixel (x, y). The pixel above left of it adds 1 and
    // the pixel itself adds 8; the other two add 2 and 4. Inversion counts the empty pixels
    // instead.
    EXPECT_EQ(square.calculateSensorValue(1, 1, false), 1 + 8);
    EXPECT_EQ(square.calculateSensorValue(1, 1, true), 2 + 4);
    // Outside pixels are never set, whatever the inversion.
    EXPECT_EQ(square.calculateSensorValue(0, 0, false), 8);
    EXPECT_EQ(square.calculateSensorValue(0, 0, true), 0);
    EXPECT_EQ(square.calculateSensorValue(2, 2, false), 1);
}

TEST(MarchingSquare, DiagonalPixelsShareOneOutlineAndQueueTheirBorder)
{
    WorkBuffer buffer(maskFromRows({"#.", ".#"}), 0, 0);
    MarchingSquare square(&buffer);
    GInfiniteFifo<QPoint> fifo(4);
    const QList<QPoint> corners = square.marchingSquare(QPoint(0, 0), MarchingSquare::Left, &fifo);
    // The walk goes clockwise with the solid pixels on its right, and passes the shared corner (1,
    // 1) twice, once on the way to each pixel.
    EXPECT_EQ(corners, QList<QPoint>({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}));
    // The two crossings of the saddle push the pixel they cross to.
    EXPECT_EQ(fifo.pop(), QPoint(1, 1));
    EXPECT_EQ(fifo.pop(), QPoint(0, 0));
    EXPECT_TRUE(fifo.isEmpty());
    // Every side of both pixels is marked, on the pixels on either side.
    const uchar allSides = WorkBuffer::TracedTop | WorkBuffer::TracedRight | WorkBuffer::TracedBottom
                           | WorkBuffer::TracedLeft;
    EXPECT_EQ(buffer.flags(0, 0), allSides);
    EXPECT_EQ(buffer.flags(1, 1), allSides);
    // This empty pixel has solid ones to its left and below, so it is marked on just those two
    // sides.
    EXPECT_EQ(buffer.flags(1, 0), WorkBuffer::EmptyPixel | WorkBuffer::TracedLeft | WorkBuffer::TracedBottom);
}

TEST(MarchingSquare, HoleWalkRunsClockwiseAroundTheEmptyPixels)
{
    WorkBuffer buffer(maskFromRows({"###", "#.#", "###"}), 0, 0);
    MarchingSquare square(&buffer);
    // From the empty centre, whose right neighbour is solid.
    const QList<QPoint> corners = square.marchingSquare(QPoint(1, 1), MarchingSquare::Right, nullptr);
    // The walk leaves the centre's right side at its lower end and keeps the empty pixel on its
    // right hand. No queue is given, so null must be accepted here.
    EXPECT_EQ(corners, QList<QPoint>({{2, 2}, {1, 2}, {1, 1}, {2, 1}}));
}

TEST(MarchingSquare, WalkThatStartsOffAnyBorderFailsInsteadOfRunningForever)
{
    WorkBuffer buffer(maskFromRows({"###", "###", "###"}), 0, 0);
    MarchingSquare square(&buffer);
    // The pixel and its left neighbour are both solid, so no border lies between them to follow.
    EXPECT_THROW(square.marchingSquare(QPoint(1, 1), MarchingSquare::Left, nullptr), TracerError);
}

} // namespace
