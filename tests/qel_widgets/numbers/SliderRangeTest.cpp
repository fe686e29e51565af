/*
 * Checks the tables that translate slider positions into values and back. The int and double
 * ranges spread their values over 10000 positions, in one linear run, two halves or three
 * segments, while GSliderRangePOT has one position per doubling of its minimum. Expected entries
 * are spot checks, and expectRoundTrip then walks the whole table to show that both directions
 * agree. The remaining tests cover input outside the table, inverted limits and the edge of the
 * int range.
 */
#include "qel_tools/widgets/numbers/GSliderRange.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace vx;

namespace {

using Entries = std::vector<std::pair<int, int>>; // position, value

struct IntTable
{
    const char* name;
    GSliderRange<int> range;
    Entries values;
};

// Value -> position -> value: every position's value finds the first position holding it (the last
// position for the table's last value).
template <typename T>
void expectRoundTrip(const GSliderRange<T>& range, const char* name)
{
    // The last value is treated apart because it maps to the last position even if earlier
    // positions hold it too, so the first-position check below must skip it.
    const T last = range.valueForSliderPosition(range.sliderResolution() - 1);
    for (int position = 0; position < range.sliderResolution(); ++position) {
        const T value = range.valueForSliderPosition(position);
        const int found = range.sliderPositionForValue(value);
        // ASSERT ends only this helper, at the first bad position, so a broken table does not
        // report thousands of failures and the caller goes on with its next table.
        ASSERT_EQ(range.valueForSliderPosition(found), value) << name << " at position " << position;
        if (value < last) {
            ASSERT_LE(found, position) << name;
            ASSERT_TRUE(found == 0 || range.valueForSliderPosition(found - 1) < value) << name;
        }
    }
}

TEST(GSliderRange, IntTablesHoldTheirValuesAndMapBack)
{
    // Linear int values are cut off, not rounded: for 1-100, position 100 gives 1 + 100 * 99 /
    // 9999 = 1 and position 101 reaches exactly 2. In the segment tables the last three arguments
    // are the step counts of the first two segments and the positions per step: 40 * 100 positions
    // in steps of 1, then 20 * 100 in steps of 2, and the rest runs to the maximum. The second
    // segment starts one of its own steps beyond the first one's last value, 39 + 2 = 41, so 40
    // never appears.
    const IntTable tables[] = {
        {"linear 1-100", GSliderRange<int>(1, 100), {{0, 1}, {100, 1}, {101, 2}, {5000, 50}, {9998, 99}, {9999, 100}}},
        {"default", GSliderRange<int>(), {{0, 1}, {101, 2}, {9999, 100}}},
        {"linear 0-16", GSliderRange<int>(0, 16), {{0, 0}, {624, 0}, {625, 1}, {9999, 16}}},
        {"halves 0-100-400", GSliderRange<int>(0, 100, 400), {{0, 0}, {4999, 100}, {5000, 100}, {9999, 400}}},
        {"segments 0-1000",
         GSliderRange<int>(0, 1000, 1, 2, 40, 20, 100),
         {{0, 0}, {100, 1}, {3999, 39}, {4000, 41}, {4050, 42}, {5999, 80}, {6000, 80}, {9998, 999}, {9999, 1000}}},
        {"segments 0-100000",
         GSliderRange<int>(0, 100000, 1, 2, 40, 20, 100),
         {{6000, 104}, {6001, 128}, {7000, 25084}, {9999, 100000}}},
        {"zoom extended",
         GSliderRange<int>(10, 5000, 4, 20, 25, 50, 100),
         {{0, 10}, {2499, 109}, {2500, 129}, {7499, 1128}, {9999, 5000}}},
        // Wider than 32-bit products allow: computed in 64 bits, the ends stay exact.
        {"linear wide", GSliderRange<int>(0, 2000000000), {{0, 0}, {9999, 2000000000}}},
    };
    for (const IntTable& table : tables) {
        EXPECT_EQ(table.range.sliderResolution(), 10000) << table.name;
        for (const auto& [position, value] : table.values)
            EXPECT_EQ(table.range.valueForSliderPosition(position), value) << table.name << " at " << position;
        expectRoundTrip(table.range, table.name);
    }
}

TEST(GSliderRange, PositionsForValuesTakeTheFirstPositionReachingThem)
{
    const GSliderRange<int> range(1, 100);
    // 50 is first reached at 4949, since 4949 * 99 / 9999 is exactly 49. Values outside the range,
    // such as 0 and 500, get the end positions.
    const std::pair<int, int> cases[] = {{1, 0}, {2, 101}, {50, 4949}, {100, 9999}, {0, 0}, {500, 9999}};
    for (const auto& [value, position] : cases)
        EXPECT_EQ(range.sliderPositionForValue(value), position) << value;
    // A value between table entries takes the larger one's position.
    EXPECT_EQ(GSliderRange<int>(0, 1000, 1, 2, 40, 20, 100).sliderPositionForValue(40), 4000);
}

TEST(GSliderRange, BoundClampsAndPrefersTheMinimum)
{
    const GSliderRange<int> range(10, 20);
    EXPECT_EQ(range.bound(5), 10);
    EXPECT_EQ(range.bound(15), 15);
    EXPECT_EQ(range.bound(25), 20);
    // With the minimum above the maximum no value fits both limits, and the minimum wins whatever
    // is passed in.
    const GSliderRange<int> inverted(20, 10);
    for (int value : {0, 15, 30})
        EXPECT_EQ(inverted.bound(value), 20);
    // NaN compares false with everything, so the order of the comparisons in bound decides the
    // outcome; it has to be the minimum, not NaN.
    EXPECT_EQ(GSliderRange<double>(1.0, 2.0).bound(std::numeric_limits<double>::quiet_NaN()), 1.0);
}

TEST(GSliderRange, DoubleTablesEndExactly)
{
    // The ends are compared exactly, because a maximum missed by a rounding error would make the
    // top of the slider unreachable as a value. The segment table is compared with a small
    // tolerance instead.
    const GSliderRange<double> unit(0.0, 1.0);
    EXPECT_EQ(unit.valueForSliderPosition(0), 0.0);
    EXPECT_EQ(unit.valueForSliderPosition(9999), 1.0);
    expectRoundTrip(unit, "unit");
    const GSliderRange<double> halves(0.0, 1.0, 4.0);
    EXPECT_EQ(halves.valueForSliderPosition(4999), 1.0);
    EXPECT_EQ(halves.valueForSliderPosition(5000), 1.0);
    EXPECT_EQ(halves.valueForSliderPosition(9999), 4.0);
    expectRoundTrip(halves, "halves");
    const GSliderRange<double> segments(0.0, 1000.0, 1.0, 2.0, 40, 20, 100);
    EXPECT_DOUBLE_EQ(segments.valueForSliderPosition(100), 1.0);
    EXPECT_DOUBLE_EQ(segments.valueForSliderPosition(9999), 1000.0);
    expectRoundTrip(segments, "segments");
}

TEST(GSliderRange, PositionsOutsideTheTableGiveItsEnds)
{
    const GSliderRange<int> range(1, 100);
    EXPECT_EQ(range.valueForSliderPosition(-3), 1);
    EXPECT_EQ(range.valueForSliderPosition(10000), 100);
}

struct PotCase
{
    int min;
    int max;
    std::vector<int> values;
};

TEST(GSliderRangePOT, PositionsAreDoublingsOfTheMinimum)
{
    // Entries double from the minimum while they do not exceed the maximum, so they need not be
    // powers of two: 100 gives 200, 400 and 800, and 1600 is beyond 1000. A minimum above the
    // maximum leaves no positions.
    const PotCase cases[] = {
        {128, 16384, {128, 256, 512, 1024, 2048, 4096, 8192, 16384}},
        {1, 1000, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}},
        {100, 1000, {100, 200, 400, 800}},
        // A minimum below 1 is taken as 1.
        {0, 8, {1, 2, 4, 8}},
        {-5, 4, {1, 2, 4}},
        {16, 8, {}},
    };
    for (const PotCase& c : cases) {
        const GSliderRangePOT range(c.min, c.max);
        // The sizes must match before the loop, which indexes c.values by slider position.
        ASSERT_EQ(range.sliderResolution(), int(c.values.size())) << c.min << "-" << c.max;
        for (int i = 0; i < range.sliderResolution(); ++i) {
            EXPECT_EQ(range.valueForSliderPosition(i), c.values[i]);
            EXPECT_EQ(range.sliderPositionForValue(c.values[i]), i);
        }
    }
    const GSliderRangePOT range(128, 16384);
    // As in the other tables, the first entry not below the value is taken: 512 at position 2 is
    // too small for 1000, so 1024 at position 3 is found.
    EXPECT_EQ(range.sliderPositionForValue(1000), 3);
    EXPECT_EQ(range.bound(100), 128);
    EXPECT_EQ(range.bound(20000), 16384);
    EXPECT_EQ(GSliderRangePOT(0, 8).min(), 1);
}

TEST(GSliderRangePOT, DoublingStopsBeforeLeavingTheIntRange)
{
    const GSliderRangePOT fromOne(1, std::numeric_limits<int>::max());
    ASSERT_EQ(fromOne.sliderResolution(), 31);
    EXPECT_EQ(fromOne.valueForSliderPosition(30), 1 << 30);
    // 3 * 2^29 is 1610612736 and still fits an int; one more doubling would not. That leaves the
    // exponents 0 to 29, hence 30 entries.
    const GSliderRangePOT fromThree(3, std::numeric_limits<int>::max());
    ASSERT_EQ(fromThree.sliderResolution(), 30);
    EXPECT_EQ(fromThree.valueForSliderPosition(29), 3 << 29);
}

} // namespace
