/*
 * Runs pairs of version strings through VersionCompare::compare and expects 1 when the first is
 * newer, -1 when older, 0 when equal. Digit runs count as numbers, so 1.10 beats 1.9, and if all
 * shared runs match the version with fewer runs wins, so 1.2 beats 1.2.1.
 */
#include "qel_tools/updates/VersionCompare.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(VersionCompare, OrdersByNumberRunsWithTheShorterVersionNewest)
{
    const struct
    {
        const char16_t* a;
        const char16_t* b;
        // Matched exactly, so a result of 2 or -5 would fail.
        int result;
    } cases[] = {
        {u"1.1.0", u"1.1.0", 0},
        {u"1.1.1", u"1.1.0", 1},
        {u"1.0.9", u"1.1.0", -1},
        {u"1.10", u"1.9", 1},
        {u"1.2", u"1.2.1", 1},
        {u"1.2.1", u"1.2", -1},
        {u"1.1", u"1.1.0", 1},
        {u"1.1.0", u"1.1.0-beta2", 1},
        {u"1.02", u"1.2", 0},
        {u"1.1.0", u"release-1.1.0", 0},
        {u"1.2b3", u"1.2.3", 0},
        {u"beta", u"alpha", 0},
        {u"", u"1.0", 1},
        {u"1.0", u"", -1},
        {u"1.3000000000", u"1.0", 0},
        {u"1.2147483647", u"1.2147483646", 1},
        {u"1.\u0662", u"1", 0}, // Arabic-Indic two separates, it is no number
        {u"1.1.0 (build 7)", u"1.1.0", -1},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.a);
        const QString b = QString::fromUtf16(c.b);
        EXPECT_EQ(VersionCompare::compare(a, b), c.result) << a.toStdString() << " vs " << b.toStdString();
    }
}
