/*
 * Checks two text inputs that follow a property but differ in writing: the plain text edit stores
 * its text when setText() is called, while the font combo box leaves the property alone. Signals
 * emitted on the Target stand for changes in the model, and key events stand for the user.
 * Comparing the widget with target.text after each step shows which way the data went. The error
 * display and wheel handling of the font box are covered as well.
 */
#include "TypedTestSupport.h"

#include "../validation/ValidationTestSupport.h"

#include "qel_tools/widgets/typed/GFontComboBox.h"
#include "qel_tools/widgets/typed/GPlainTextEdit.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace vx;

namespace {

class TextInputTest : public ::testing::Test
{
protected:
    TextInputTest()
    {
        window.resize(300, 200);
        window.show();
    }

    QWidget window;
    Target target;
};

} // namespace

TEST_F(TextInputTest, PlainTextEditFollowsItsPropertyAndWritesOnlyThroughSetText)
{
    GPlainTextEdit edit(&window);
    target.text = QStringLiteral("first line\nsecond");
    edit.connectToProperty(&target, "text");
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("first line\nsecond"));
    emit target.textChanged(QStringLiteral("from the model"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("from the model"));

    // Typing changes the field only.
    edit.setFocus();
    // Replacing the text leaves the cursor at the start, so it is moved to the end for the keys to
    // append.
    edit.moveCursor(QTextCursor::End);
    QTest::keyClicks(&edit, QStringLiteral(" typed"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("from the model typed"));
    EXPECT_EQ(target.text, QStringLiteral("from the model"));

    // Storing the edit leaves the field as it is, cursor included.
    const int cursor = edit.textCursor().position();
    QSignalSpy fieldChanges(&edit, &QPlainTextEdit::textChanged);
    // The field already shows this text, so setText() has just the property to update. Filling the
    // field again would emit textChanged and put the cursor back at the start.
    edit.setText(edit.toPlainText());
    EXPECT_EQ(target.text, QStringLiteral("from the model typed"));
    EXPECT_TRUE(fieldChanges.isEmpty());
    EXPECT_EQ(edit.textCursor().position(), cursor);
}

TEST_F(TextInputTest, BindingWithoutNotifySignalLogsAndKeepsTheValueRead)
{
    target.silent = 7;
    MessageCatcher messages;
    // Each of the two widgets logs its own failure, hence two equal messages. The integer 7 is
    // still read once and shown as text.
    GPlainTextEdit edit(&window);
    edit.connectToProperty(&target, "silent");
    GFontComboBox box(&window);
    box.connectToProperty(&target, "silent");
    EXPECT_EQ(messages.critical, (QStringList{QStringLiteral("connection to property silent failed."),
                                              QStringLiteral("connection to property silent failed.")}));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("7"));
}

TEST_F(TextInputTest, FontComboBoxFollowsItsPropertyAndNeverWritesIt)
{
    const QStringList families = QFontDatabase::families();
    // Stops before at(1) is read on a system with fewer than two families. Two different names are
    // needed to see the box follow a change.
    ASSERT_GE(families.size(), 2) << "the test needs two installed font families";
    GFontComboBox box(&window);
    target.text = families.at(1);
    box.connectToProperty(&target, "text");
    EXPECT_EQ(box.currentFont().family(), families.at(1));
    emit target.textChanged(families.at(0));
    EXPECT_EQ(box.currentFont().family(), families.at(0));
    EXPECT_EQ(box.currentFont().italic(), false);

    box.lineEdit()->selectAll();
    QTest::keyClicks(box.lineEdit(), families.at(1));
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(target.text, families.at(1)); // only the test's emit above set it
    // With the property emptied, a write by the box on the index change would leave a family name
    // in it.
    target.text.clear();
    box.setCurrentIndex(0);
    EXPECT_TRUE(target.text.isEmpty());

    // The wheel goes to the parent and changes nothing.
    const int index = box.currentIndex();
    QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Accepted beforehand, so that the false read afterwards shows that the event was ignored on
    // its way.
    wheel.accept();
    QApplication::sendEvent(&box, &wheel);
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(box.currentIndex(), index);
}

TEST_F(TextInputTest, FontComboBoxErrorShowsRedWithTheIconAndTypingClearsIt)
{
    GFontComboBox box(&window);
    box.setGeometry(0, 0, 220, 30);
    box.setError(QStringLiteral("Font not available"));
    EXPECT_FALSE(box.isValid());
    EXPECT_EQ(box.styleSheet(), QStringLiteral("color:red"));
    EXPECT_EQ(box.lineEdit()->textMargins().right(), 24);
    EXPECT_EQ(box.popupIcon()->validationList().size(), 1);
    EXPECT_FALSE(box.popupIcon()->isHidden());
    box.updateButtonPositions();
    const QLineEdit* edit = box.lineEdit();
    const QPoint editTopLeft = edit->mapTo(&box, QPoint(0, 0));
    // The icon starts 20 pixels from the right edge of the line edit and one pixel above its top,
    // with a size of 16 x 16, inside the margin of 24.
    EXPECT_EQ(box.popupIcon()->geometry(), QRect(editTopLeft.x() + edit->width() - 20, editTopLeft.y() - 1, 16, 16));

    // One typed character is enough to drop the error, and text colour, margin and icon list must
    // all return to normal with it.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("x"));
    EXPECT_TRUE(box.isValid());
    EXPECT_EQ(box.styleSheet(), QString());
    EXPECT_EQ(box.lineEdit()->textMargins().right(), 0);
    EXPECT_TRUE(box.popupIcon()->validationList().isEmpty());
}
