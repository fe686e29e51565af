/*
 * Streams Qt vectors and polygons into a debug record and compares the exact text, trailing blank
 * included; written() runs each writer under a log capture and hands back its single record.
 */
#include "LogCapture.h"

#include "qel_tools/core_gui/GDebugGui.h"

#include <gtest/gtest.h>

#include <QPolygon>
#include <QPolygonF>
#include <QVector2D>
#include <QVector3D>

#include <functional>

using namespace vx;

namespace {

QString written(const std::function<void(GDebug)>& write)
{
    LogCapture capture;
    // The temporary GDebug is gone when this statement ends, before the texts are read.
    write(GDebug(DEBG, "GDebugGuiTest"));
    const QStringList texts = capture.texts();
    // With no record the result is <0 records>, so the comparison fails and shows the count.
    return texts.size() == 1 ? texts.first() : QStringLiteral("<%1 records>").arg(texts.size());
}

TEST(GDebugGui, VectorsAndPolygons)
{
    EXPECT_EQ(written([](GDebug d) { d << QVector2D(1.5f, -2.f); }), QStringLiteral("QVector2D(1.5, -2) "));
    EXPECT_EQ(written([](GDebug d) { d << QVector3D(1, 2, 0.25f); }), QStringLiteral("QVector3D(1, 2, 0.25) "));
    EXPECT_EQ(written([](GDebug d) {
                  d << QPolygon({QPoint(1, 2), QPoint(3, 4)});
              }),
              QStringLiteral("[ (1,2) (3,4) ] "));
    EXPECT_EQ(written([](GDebug d) { d << QPolygon() << "x"; }), QStringLiteral("[  ] x "));
    EXPECT_EQ(written([](GDebug d) {
                  // Eight significant digits are kept: 1.0 / 3 gives 0.33333333.
                  d << QPolygonF({QPointF(1.0 / 3, 2), QPointF(-0.5, 1e9)});
              }),
              QStringLiteral("[ (0.33333333,2) (-0.5,1e+09) ] "));
}

} // namespace
