/*
 * Checks that GPointEditWidget joins its two spin boxes into one point and reports it through
 * pointChanged, whether set by code or typed.
 */
#include "qel_tools/widgets/containers/GPointEditWidget.h"
#include "qel_tools/widgets/typed/GDoubleSpinBox.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

TEST(PointEditTest, SetPointReportsXThenY)
{
    GPointEditWidget edit;
    QSignalSpy changed(&edit, &GPointEditWidget::pointChanged);
    edit.setPointF(QPointF(1, 2));
    ASSERT_EQ(changed.count(), 2);
    // The spin boxes change one after the other, so the first report pairs the new x with the old
    // y.
    EXPECT_EQ(changed.at(0).first().toPointF(), QPointF(1, 0));
    EXPECT_EQ(changed.at(1).first().toPointF(), QPointF(1, 2));

    edit.setPointF(QPointF(1, 2));
    // Setting equal values changes neither box and reports nothing.
    EXPECT_EQ(changed.count(), 2);
}

TEST(PointEditTest, ValuesAreRoundedToTwoDecimals)
{
    GPointEditWidget edit;
    QSignalSpy changed(&edit, &GPointEditWidget::pointChanged);
    edit.setPointF(QPointF(0.126, 0));
    EXPECT_EQ(edit.xSpinBox()->text(), QStringLiteral("0.13"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.first().first().toPointF().x(), 0.13);
}

TEST(PointEditTest, TypingReportsBothCoordinates)
{
    GPointEditWidget edit;
    edit.setPointF(QPointF(3, 4));
    edit.show();
    QSignalSpy changed(&edit, &GPointEditWidget::pointChanged);
    QDoubleSpinBox* y = edit.ySpinBox();
    y->setFocus();
    y->selectAll();
    QTest::keyClicks(y, QStringLiteral("7.5"));
    // Typing can report intermediate values such as 7 before 7.5, so only the last report is
    // compared.
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().first().toPointF(), QPointF(3, 7.5));
}
