/*
 * Checks a grid editor in which each column is a number and each row one of its bits, with a hex
 * field and the buttons All, None and Inv. below. Boxes, hex text and buttons are different ways
 * into the same column value, and a change is announced with the column and the new number. The
 * tests operate one of them and then compare the others with the announced values. They cover
 * columns of 8, 16 and 32 bits.
 */
#include "qel_tools/widgets/typed/GBitEditor.h"
#include "qel_tools/widgets/typed/GCheckBox.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace vx;

namespace {

// Grid column 0 holds the names and captions, so value column 0 sits in grid column 1. The cell
// must be occupied; a widget other than a tool button gives null.
QToolButton* button(GBitEditor& editor, int row, int column)
{
    return qobject_cast<QToolButton*>(editor.gridLayout()->itemAtPosition(row, column + 1)->widget());
}

// Collects the announcements as pairs of column and value, so that a whole sequence can be
// compared at once. The value is read as unsigned because 4294967295 does not fit an int.
QList<std::pair<int, unsigned int>> emitted(const QSignalSpy& spy)
{
    QList<std::pair<int, unsigned int>> values;
    for (const QList<QVariant>& arguments : spy)
        values.append({arguments.at(0).toInt(), arguments.at(1).toUInt()});
    return values;
}

int checkedCount(GBitEditor& editor, int column, int bits)
{
    int count = 0;
    for (int bit = 0; bit < bits; ++bit)
        count += editor.checkBox(column, bit)->isChecked() ? 1 : 0;
    return count;
}

TEST(BitEditorTest, SixteenBitGridLayout)
{
    GBitEditor editor(nullptr, 2, 16);
    editor.show();
    QGridLayout* grid = editor.gridLayout();
    EXPECT_EQ(grid->spacing(), 1);
    EXPECT_EQ(editor.headerLabel(0)->text(), QStringLiteral("Bit's name"));
    // Row 0 is the header, so bit n is in row n + 1 and bit 15 in row 16. The hex field follows at
    // bits + 2, and the buttons at bits + 4, + 5 and + 6: here 18, 20, 21 and 22.
    EXPECT_EQ(grid->itemAtPosition(1, 1)->widget(), editor.checkBox(0, 0));
    EXPECT_EQ(grid->itemAtPosition(16, 2)->widget(), editor.checkBox(1, 15));
    EXPECT_EQ(grid->itemAtPosition(18, 1)->widget(), editor.hexField(0));
    EXPECT_EQ(qobject_cast<QLabel*>(grid->itemAtPosition(18, 0)->widget())->text(), QStringLiteral("value (hex)"));
    EXPECT_EQ(button(editor, 20, 1)->text(), QStringLiteral("All"));
    EXPECT_EQ(button(editor, 21, 1)->text(), QStringLiteral("None"));
    EXPECT_EQ(button(editor, 22, 1)->text(), QStringLiteral("Inv."));
    EXPECT_EQ(editor.nameEdit(0)->text(), QStringLiteral("bit_0"));
    EXPECT_EQ(editor.nameEdit(15)->text(), QStringLiteral("bit_15"));
    // Four hex digits cover sixteen bits.
    EXPECT_EQ(editor.hexField(0)->maxLength(), 4);

    // Three labels for sixteen bits: the rows without one keep their default names.
    editor.setLabels({QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")});
    EXPECT_EQ(editor.nameEdit(2)->text(), QStringLiteral("blue"));
    EXPECT_EQ(editor.nameEdit(3)->text(), QStringLiteral("bit_3"));
    // The spy starts after setLabels(), so it records only what the typing causes.
    QSignalSpy labels(&editor, &GBitEditor::labelsChanged);
    editor.nameEdit(1)->setFocus();
    editor.nameEdit(1)->selectAll();
    QTest::keyClicks(editor.nameEdit(1), QStringLiteral("lime"));
    QTest::keyClick(editor.nameEdit(1), Qt::Key_Return);
    // This has to stop the test, as last() must not be called on an empty list.
    ASSERT_FALSE(labels.isEmpty());
    const QStringList names = labels.last().at(0).toStringList();
    EXPECT_EQ(names.size(), 16);
    EXPECT_EQ(names.mid(0, 4), (QStringList{QStringLiteral("red"), QStringLiteral("lime"), QStringLiteral("blue"),
                                            QStringLiteral("bit_3")}));
}

TEST(BitEditorTest, ButtonsOnAThirtyTwoBitColumn)
{
    GBitEditor editor(nullptr, 1, 32);
    editor.show();
    QSignalSpy changed(&editor, &GBitEditor::valueChanged);
    // With 32 bits, All, None and Inv. are in rows 36, 37 and 38.
    QTest::mouseClick(button(editor, 36, 0), Qt::LeftButton);
    EXPECT_EQ(editor.hexField(0)->text(), QStringLiteral("ffffffff"));
    EXPECT_EQ(checkedCount(editor, 0, 32), 32);
    QTest::mouseClick(button(editor, 38, 0), Qt::LeftButton);
    EXPECT_EQ(editor.hexField(0)->text(), QStringLiteral("00000000"));
    // Inverting a full column has already given 0, so None changes nothing and no third
    // announcement is expected.
    QTest::mouseClick(button(editor, 37, 0), Qt::LeftButton);
    EXPECT_EQ(emitted(changed), (QList<std::pair<int, unsigned int>>{{0, 4294967295u}, {0, 0u}}));
}

TEST(BitEditorTest, ClickingABoxAndTypingHex)
{
    GBitEditor editor(nullptr, 2, 16);
    editor.show();
    QSignalSpy changed(&editor, &GBitEditor::valueChanged);
    GCheckBox* box = editor.checkBox(1, 3);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    // Bit 3 is worth 1 << 3 = 8, shown padded to the four digits of a 16-bit column.
    EXPECT_EQ(editor.hexField(1)->text(), QStringLiteral("0008"));
    EXPECT_EQ(emitted(changed), (QList<std::pair<int, unsigned int>>{{1, 8u}}));

    GBitEditor wide(nullptr, 1, 32);
    QSignalSpy wideChanged(&wide, &GBitEditor::valueChanged);
    wide.hexField(0)->selectAll();
    QTest::keyClicks(wide.hexField(0), QStringLiteral("ffffffff"));
    EXPECT_EQ(checkedCount(wide, 0, 32), 32);
    // Typing goes key by key and may announce values on the way, so only the last one counts.
    EXPECT_EQ(emitted(wideChanged).constLast(), (std::pair<int, unsigned int>{0, 4294967295u}));
    wide.hexField(0)->selectAll();
    // Text that is not a hex number counts as 0 and clears the boxes, but it stays in the field as
    // typed.
    QTest::keyClicks(wide.hexField(0), QStringLiteral("zz"));
    EXPECT_EQ(checkedCount(wide, 0, 32), 0);
    EXPECT_EQ(emitted(wideChanged).constLast(), (std::pair<int, unsigned int>{0, 0u}));
    EXPECT_EQ(wide.hexField(0)->text(), QStringLiteral("zz"));
}

TEST(BitEditorTest, EightBitColumnKeepsTheSixteenBitMask)
{
    GBitEditor editor(nullptr, 1, 8);
    QSignalSpy changed(&editor, &GBitEditor::valueChanged);
    // The handler is called directly, without a click on the button.
    editor.allButtonPressed(0);
    EXPECT_EQ(checkedCount(editor, 0, 8), 8);
    EXPECT_EQ(editor.hexField(0)->text(), QStringLiteral("ffff"));
    editor.allButtonPressed(0);
    // Pressing All again announces 65535 a second time, although nothing looks different.
    EXPECT_EQ(emitted(changed), (QList<std::pair<int, unsigned int>>{{0, 65535u}, {0, 65535u}}));
    // The eight boxes alone add up to 255, while the hex field and the announcements carry 65535.
    // The two ways of reading the column differ here.
    EXPECT_EQ(editor.getValueFromBoxes(0), 255u);
}

} // namespace
