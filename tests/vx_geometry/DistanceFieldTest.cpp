#include "geometry/DistanceTransform.h"
#include "geometry/WorkBuffer.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vx;

namespace {

constexpr double kUnreached = 1000000.0;

QList<double> field(const std::vector<double>& image, int width, int height)
{
    return WorkBuffer::distanceField(image.data(), width, height);
}

void expectField(const QList<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[qsizetype(i)], expected[i], 1e-5) << "pixel " << i;
}

TEST(DistanceField, EmptyImageIsUnreachedEverywhere)
{
    expectField(field(std::vector<double>(12, 0.0), 4, 3), std::vector<double>(12, kUnreached));
}

TEST(DistanceField, FullImageIsZeroEverywhere)
{
    expectField(field(std::vector<double>(12, 1.0), 4, 3), std::vector<double>(12, 0.0));
}

TEST(DistanceField, SinglePixelInFiveByFive)
{
    std::vector<double> image(25, 0.0);
    image[2 * 5 + 2] = 1.0;
    // A pixel at offset v from the object pixel: |v| - 0.5 (|vx| + |vy|) / |v|.
    const auto d = [](double vx, double vy) {
        const double len = std::sqrt(vx * vx + vy * vy);
        return len == 0.0 ? 0.0 : len - 0.5 * (std::fabs(vx) + std::fabs(vy)) / len;
    };
    std::vector<double> expected;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            expected.push_back(d(x - 2, y - 2));
    const QList<double> result = field(image, 5, 5);
    expectField(result, expected);
    // The hand-computed anchors of that formula.
    EXPECT_NEAR(result[2 * 5 + 1], 0.5, 1e-9);
    EXPECT_NEAR(result[1 * 5 + 1], 0.7071068, 1e-6);
    EXPECT_NEAR(result[2 * 5 + 0], 1.5, 1e-9);
    EXPECT_NEAR(result[0], 2.1213203, 1e-6);
}

TEST(DistanceField, AntiAliasedVerticalEdge)
{
    // Columns of coverage 1, 1, 0.25, 0, 0: the edge lies a quarter pixel into the third column.
    std::vector<double> image;
    for (int y = 0; y < 3; ++y)
        image.insert(image.end(), {1.0, 1.0, 0.25, 0.0, 0.0});
    std::vector<double> expected;
    for (int y = 0; y < 3; ++y)
        expected.insert(expected.end(), {0.0, 0.0, 0.25, 1.25, 2.25});
    expectField(field(image, 5, 3), expected);
}

TEST(DistanceField, OneColumnImage)
{
    expectField(field({1.0, 0.0, 0.0}, 1, 3), {0.0, 0.5, 1.5});
    expectField(field({0.0, 0.0, 1.0}, 1, 3), {1.5, 0.5, 0.0});
}

TEST(DistanceField, OneRowImageKeepsInitialValues)
{
    // No sweeps run on a single row: only the pixels' own coverage counts.
    expectField(field({0.0, 1.0, 0.5, 0.0}, 4, 1), {kUnreached, 0.0, 0.0, kUnreached});
}

TEST(DistanceField, ZeroSizeGivesNothing)
{
    EXPECT_TRUE(WorkBuffer::distanceField(nullptr, 0, 0).isEmpty());
    EXPECT_TRUE(WorkBuffer::distanceField(nullptr, 5, 0).isEmpty());
}

TEST(DistanceField, WorkListsThatCannotBeAllocatedThrow)
{
    // 2^32 pixels: the work lists cannot be had; the image is never read.
    const double pixel = 0.0;
    EXPECT_THROW(WorkBuffer::distanceField(&pixel, 1 << 16, 1 << 16), OutOfMemoryError);
    EXPECT_THROW(WorkBuffer::distanceField(&pixel, 32767, 1 << 30), OutOfMemoryError);
}

struct EdgeCase
{
    double gx;
    double gy;
    double a;
    double expected;
};

TEST(DistanceField, EdgeDistanceOfCoverageAndDirection)
{
    const EdgeCase cases[] = {
        {1.0, 0.0, 0.25, 0.25},       // axis-aligned: 0.5 - a
        {0.0, -3.0, 0.9, -0.4},       // axis-aligned, other axis
        {1.0, 1.0, 0.25, 0.2071068},  // diagonal, corner triangle
        {1.0, 1.0, 0.75, -0.2071068}, // diagonal, corner triangle of the empty part
        {2.0, 1.0, 0.5, 0.0},         // edge through the centre
        {1.0, 2.0, 0.3, 0.1788854},   // steep: swapped, crosses two sides
        {-2.0, 1.0, 0.1, 0.3879771},  // signs do not matter; corner triangle
    };
    for (const EdgeCase& c : cases)
        EXPECT_NEAR(edgedf(c.gx, c.gy, c.a), c.expected, 1e-6) << c.gx << "," << c.gy << " a=" << c.a;
}

TEST(DistanceField, GradientOnlyAtPartialInnerPixels)
{
    // 4 x 3: the left half covered, one partial pixel at (1, 1) and one in the border row.
    const std::vector<double> image = {1.0, 0.5, 0.0, 0.0, //
                                       1.0, 0.5, 0.0, 0.0, //
                                       1.0, 0.5, 0.0, 0.0};
    std::vector<double> gx(12, 0.0), gy(12, 0.0);
    computegradient(image.data(), 4, 3, gx.data(), gy.data());
    for (int i = 0; i < 12; ++i) {
        if (i == 5) {
            EXPECT_NEAR(gx[i], -1.0, 1e-12);
            EXPECT_NEAR(gy[i], 0.0, 1e-12);
        } else {
            EXPECT_EQ(gx[i], 0.0) << i;
            EXPECT_EQ(gy[i], 0.0) << i;
        }
    }
}

} // namespace
