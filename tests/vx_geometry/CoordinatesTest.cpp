/*
 * Checks the conversion of doubles to integer coordinates and the reduction of angles to quarter
 * turns. The first two tests send the same value through tryToCoordinate, which reports by its
 * return value, and toCoordinate, which throws, so the two must agree on rounding and on where the
 * range ends.
 */
#include "geometry/Coordinates.h"

#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vx;

namespace {

TEST(Coordinates, RoundsHalfAwayFromZero)
{
    const struct
    {
        double value;
        int expected;
    } cases[] = {{0.0, 0},
                 {0.4, 0},
                 {0.5, 1},
                 {1.5, 2},
                 {2.5, 3},
                 {-0.5, -1},
                 {-1.5, -2},
                 {-2.49, -2},
                 {-0.4, 0},
                 {1048575.5, 1048576},
                 {double(kMaxCoordinate), kMaxCoordinate},
                 {-double(kMaxCoordinate), -kMaxCoordinate},
                 {kMaxCoordinate + 0.49, kMaxCoordinate}};
    for (const auto& c : cases) {
        // No case expects 12345, so a conversion that returns true without writing its result
        // fails the comparison below.
        int result = 12345;
        EXPECT_TRUE(tryToCoordinate(c.value, &result)) << c.value;
        EXPECT_EQ(result, c.expected) << c.value;
        EXPECT_EQ(toCoordinate(c.value), c.expected) << c.value;
    }
}

TEST(Coordinates, RefusesValuesOutsideTheRange)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The half steps mark the limit: kMaxCoordinate + 0.49 rounds back into the range, + 0.5
    // rounds away from zero and out of it. The powers of two would wrap in a 32-bit conversion,
    // 4294967296 to 0, and pass for a valid coordinate.
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(),
                              inf,
                              -inf,
                              kMaxCoordinate + 0.5,
                              -kMaxCoordinate - 0.5,
                              1e300,
                              -1e300,
                              4294967296.0,
                              2147483648.0};
    for (double value : refused) {
        int result = 12345;
        EXPECT_FALSE(tryToCoordinate(value, &result)) << value;
        EXPECT_EQ(result, 12345) << "untouched on refusal";
        EXPECT_THROW(toCoordinate(value), Error) << value;
    }
}

TEST(Coordinates, RefusalNamesTheValue)
{
    try {
        toCoordinate(1e12);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.toString().contains(QStringLiteral("1000000000000"))) << e.toString().toStdString();
    }
}

TEST(Coordinates, NormalisesQuarterTurns)
{
    // -1 stands for a refused angle. Being a multiple of 90 is not enough: -90 gives 270, but -450
    // and -630 give -1, while -360 and -720 give 0.
    const struct
    {
        int angle;
        int expected;
    } cases[] = {{0, 0},
                 {90, 90},
                 {180, 180},
                 {270, 270},
                 {360, 0},
                 {450, 90},
                 {-90, 270},
                 {-360, 0},
                 {45, -1},
                 {-450, -1},
                 {-720, 0},
                 {-630, -1},
                 {1, -1},
                 {std::numeric_limits<int>::max(), -1},
                 {std::numeric_limits<int>::min(), -1}};
    for (const auto& c : cases)
        EXPECT_EQ(normalizedQuarterTurn(c.angle), c.expected) << c.angle;
}

} // namespace
