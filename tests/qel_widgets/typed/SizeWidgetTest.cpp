/*
 * Checks how a pair of combo boxes turns two texts into one QSize and how that size travels to and
 * from a bound property. The fixture puts the widget in a shown window beside a Target that holds
 * the property. Input arrives as keystrokes, as index changes or as a signal emitted on the
 * target. Results are read from the recorded sizeChanged emissions and from target.size, so a test
 * can tell an announcement from a write.
 */
#include "TypedTestSupport.h"

#include "qel_tools/widgets/typed/GIntComboBox.h"
#include "qel_tools/widgets/typed/GSizeWidget.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace {

// Selecting the old text first makes the first key replace it, so typing "256" passes through "2",
// "25" and "256", with one edit for each key.
void typeText(GComboBox* box, const QString& text)
{
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

QList<QSize> sizes(const QSignalSpy& spy)
{
    QList<QSize> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.at(0).toSize());
    return values;
}

class SizeWidgetTest : public ::testing::Test
{
protected:
    // The members exist before this body runs, so showing the window also shows the size widget
    // inside it. The window is declared first and destroyed last, so it never deletes the member
    // child itself.
    SizeWidgetTest() { window.show(); }

    QWidget window;
    GSizeWidget sizeWidget{&window};
    Target target;
};

TEST_F(SizeWidgetTest, OffersTheEmptyItemAndThePowersOfTwo)
{
    for (GIntComboBox* editor : {sizeWidget.widthEditor(), sizeWidget.heightEditor()}) {
        QStringList texts;
        for (int i = 0; i < editor->count(); ++i)
            texts.append(editor->itemText(i));
        EXPECT_EQ(texts, (QStringList{QString(), QStringLiteral("32"), QStringLiteral("64"), QStringLiteral("128"),
                                      QStringLiteral("256"), QStringLiteral("512"), QStringLiteral("1024"),
                                      QStringLiteral("2048"), QStringLiteral("4096"), QStringLiteral("8192"),
                                      QStringLiteral("16384")}));
        // The empty item carries -1. The item at index i > 0 carries 2 to the power i + 4, so
        // index 3 is 128 and index 10 is 16384.
        EXPECT_EQ(editor->itemData(0).toInt(), -1);
        EXPECT_EQ(editor->itemData(10).toInt(), 16384);
    }
    EXPECT_EQ(sizeWidget.focusProxy(), sizeWidget.widthEditor());
}

TEST_F(SizeWidgetTest, AnEmptyEditorAnnouncesNoSizeAndWritesNothing)
{
    target.size = QSize(7, 7);
    sizeWidget.connectToProperty(&target, "size");
    sizeWidget.widthEditor()->setEditText(QString());
    ASSERT_FALSE(sizeWidget.widthEditor()->isValid());
    // Sets the size afresh after the width was emptied, so the check below judges the typing
    // alone.
    target.size = QSize(7, 7);
    QSignalSpy changed(&sizeWidget, &GSizeWidget::sizeChanged);
    typeText(sizeWidget.heightEditor(), QStringLiteral("256"));
    // One announcement per keystroke ("2", "25", "256"), none of them a size.
    EXPECT_EQ(sizes(changed), QList<QSize>(3, QSize(-1, -1)));
    EXPECT_EQ(target.size, QSize(7, 7));

    changed.clear();
    // Index 3 is 128. With the width filled, the 256 typed earlier counts too, and one complete
    // size is announced and written.
    sizeWidget.widthEditor()->setCurrentIndex(3);
    EXPECT_EQ(sizes(changed), QList<QSize>{QSize(128, 256)});
    EXPECT_EQ(target.size, QSize(128, 256));
}

TEST_F(SizeWidgetTest, SquareModeTakesTheWidthForBoth)
{
    sizeWidget.setValue(QSize(64, 2048));
    sizeWidget.setSquared(true);
    EXPECT_TRUE(sizeWidget.heightEditor()->isHidden());
    EXPECT_EQ(sizeWidget.heightEditor()->currentText(), QStringLiteral("64"));
    // Gives the hidden editor a different number, so that 512 x 512 below cannot come from a
    // leftover height.
    sizeWidget.heightEditor()->setEditText(QStringLiteral("1024"));
    QSignalSpy changed(&sizeWidget, &GSizeWidget::sizeChanged);
    typeText(sizeWidget.widthEditor(), QStringLiteral("512"));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(sizes(changed).constLast(), QSize(512, 512));
    sizeWidget.setSquared(false);
    EXPECT_FALSE(sizeWidget.heightEditor()->isHidden());
}

TEST_F(SizeWidgetTest, SettingAValueNeitherAnnouncesNorWrites)
{
    sizeWidget.connectToProperty(&target, "size");
    QSignalSpy changed(&sizeWidget, &GSizeWidget::sizeChanged);
    // The emit passes a size without assigning target.size, so the default QSize() found there
    // afterwards shows that the widget did not write back.
    emit target.sizeChanged(QSize(32, 16384));
    EXPECT_EQ(sizeWidget.value(), QSize(32, 16384));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(target.size, QSize());

    sizeWidget.heightEditor()->setError(GValidationStateList::error(QStringLiteral("stale")));
    sizeWidget.setValue(QSize(32, 16384));
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_TRUE(sizeWidget.widthEditor()->isValid());
}

TEST_F(SizeWidgetTest, ZeroAndAnUnallowedEmptyValueAreNoSizes)
{
    typeText(sizeWidget.widthEditor(), QStringLiteral("0"));
    EXPECT_FALSE(sizeWidget.widthEditor()->isValid());
    EXPECT_EQ(sizeWidget.widthEditor()->popupIcon()->validationList().first().message(),
              QStringLiteral("Size must be a positive integer value"));
    // -1 is the number of the empty item: one error by default, none once empty values are
    // allowed.
    EXPECT_EQ(sizeWidget.validateSize(nullptr, -1).size(), 1);
    sizeWidget.setAllowEmpty(true);
    EXPECT_TRUE(sizeWidget.validateSize(nullptr, -1).isEmpty());
    sizeWidget.heightEditor()->setCurrentIndex(0);
    EXPECT_TRUE(sizeWidget.heightEditor()->isValid());
    EXPECT_EQ(sizeWidget.value().height(), -1);
}

} // namespace
