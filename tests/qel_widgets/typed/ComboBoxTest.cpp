/*
 * Tests editable and enum combo boxes that validate their text, convert it to a typed value and
 * pass that on to a property of a target object. Text enters by simulated typing, by setValue() or
 * by choosing an item; the tests then look at the validation state, the signals and the target.
 * Several checks pin down exactly how often a signal is sent, so a change in the order or number
 * of internal updates will show up here. Ignored warnings are kept in one shared list, which the
 * fixture resets around each test.
 */
#include "TypedTestSupport.h"

#include "../validation/ValidationTestSupport.h"

#include "qel_tools/widgets/typed/GDoubleComboBox.h"
#include "qel_tools/widgets/typed/GEnumComboBox.h"
#include "qel_tools/widgets/typed/GEnumInfoBase.h"
#include "qel_tools/widgets/typed/GIntComboBox.h"
#include "qel_tools/widgets/typed/GUIntComboBox.h"
#include "qel_tools/widgets/validation/GGlobalIgnoreList.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>

using namespace vx;

namespace {

// Gives a null string when there is no message. It compares equal to an empty one, so callers can
// expect {} for a valid box.
QString firstMessage(GComboBox* box)
{
    const GValidationStateList& list = box->popupIcon()->validationList();
    return list.isEmpty() ? QString() : list.first().message();
}

// Typing an empty string would send no keys at all, so emptying the box needs a Backspace on the
// selected text.
void clearText(GComboBox* box)
{
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Backspace);
}

// The selection makes the first key replace the old text. Keys arrive one at a time, so a longer
// text passes through its beginnings: "12a" is first "1", then "12".
void typeText(GComboBox* box, const QString& text)
{
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), text);
}

// Reads the first argument of each recorded signal. It also serves the unsigned box, whose values
// in these tests are small enough for an int.
QList<int> intValues(const QSignalSpy& spy)
{
    QList<int> values;
    for (const QList<QVariant>& arguments : spy)
        values.append(arguments.at(0).toInt());
    return values;
}

// Three keys but only two texts: "green" has none, which lets a test see how a box shows a key
// without a text.
class Colours : public GEnumInfoBase
{
public:
    Colours()
    {
        mRecord.keys = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};
        mRecord.texts = {{QStringLiteral("red"), QStringLiteral("Red")},
                         {QStringLiteral("blue"), QStringLiteral("Blue")}};
    }
    const GEnumRecord& record() const override { return mRecord; }

private:
    GEnumRecord mRecord;
};

// The ignore list outlives a single test, so it is reset both before and after; otherwise a
// warning ignored in one test would stay hidden in the next.
class ComboBoxTest : public ::testing::Test
{
protected:
    ComboBoxTest()
    {
        GGlobalIgnoreList::instance()->resetIgnoredWarnings();
        window.resize(300, 60);
        window.show();
    }
    ~ComboBoxTest() override { GGlobalIgnoreList::instance()->resetIgnoredWarnings(); }

    // Parent of the boxes, which are locals of the test bodies. They are destroyed before the
    // fixture, so the window never gets to delete them itself.
    QWidget window;
    Target target;
};

TEST_F(ComboBoxTest, EmptyTextIsAnErrorUnlessTheBoxStandsForSeveralValues)
{
    GIntComboBox box(&window);
    box.setGeometry(0, 0, 200, 30);
    EXPECT_EQ(box.currentText(), QString());
    EXPECT_FALSE(box.isValid());
    EXPECT_EQ(firstMessage(&box), QStringLiteral("Value must not be empty"));
    EXPECT_EQ(box.lineEdit()->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
    // Red text and a right margin of 24 go with the error; without it the margin returns to 0.
    EXPECT_EQ(box.lineEdit()->textMargins().right(), 24);

    // A box that stands for several values may be empty, and the placeholder says why.
    box.setMultiState(true, QStringLiteral("Multiple values"));
    box.reValidate();
    EXPECT_TRUE(box.isValid());
    EXPECT_TRUE(box.isMultiState());
    EXPECT_EQ(box.lineEdit()->placeholderText(), QStringLiteral("Multiple values"));
    EXPECT_EQ(box.lineEdit()->textMargins().right(), 0);
    EXPECT_NE(box.lineEdit()->palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));

    // Typing settles on one value, which ends the multi-value state and removes the placeholder.
    typeText(&box, QStringLiteral("4"));
    EXPECT_FALSE(box.isMultiState());
    EXPECT_EQ(box.lineEdit()->placeholderText(), QString());
}

TEST_F(ComboBoxTest, AnIgnoredWarningHidesTheIconButStillColoursTheBox)
{
    GComboBox box(&window);
    box.setEditable(true);
    box.setAllowEmpty(true);
    box.setError(GValidationStateList::warning(QStringLiteral("typed.combo"), QStringLiteral("Careful")));
    EXPECT_FALSE(box.popupIcon()->isHidden());
    // Ignoring goes by the identifier "typed.combo", not by the message. The same warning is then
    // set again so that the box takes the new entry into account.
    GGlobalIgnoreList::instance()->ignoreWarning(QStringLiteral("typed.combo"), true);
    box.setError(GValidationStateList::warning(QStringLiteral("typed.combo"), QStringLiteral("Careful")));
    EXPECT_TRUE(box.popupIcon()->isHidden());
    // Ignoring affects the icon only: the box still counts as invalid and keeps its margin.
    EXPECT_FALSE(box.isValid());
    EXPECT_EQ(box.lineEdit()->textMargins().right(), 24);

    // A null string clears the error, so the test has to be for null and not for empty.
    box.setError(QString());
    EXPECT_TRUE(box.isValid());
    box.setError(QStringLiteral(""));
    EXPECT_FALSE(box.isValid()) << "an empty but non-null message is still an error";
}

TEST_F(ComboBoxTest, ValueChangedOnlyForValidTextsWithNotificationsOn)
{
    GComboBox box(&window);
    box.setEditable(true);
    QSignalSpy changed(&box, &GComboBox::valueAccepted);
    // A single character, so that exactly one announcement is expected.
    typeText(&box, QStringLiteral("a"));
    EXPECT_EQ(changed.count(), 1);
    clearText(&box);
    EXPECT_EQ(changed.count(), 1) << "the empty text is an error";
    box.disableNotifications(true);
    typeText(&box, QStringLiteral("b"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ComboBoxTest, TheWheelNeverChangesTheSelection)
{
    GEnumComboBox box(&window);
    Colours colours;
    box.setFromEnum(&colours);
    box.setGeometry(0, 0, 200, 30);
    // The middle of three items, so a step in either direction would be noticed.
    box.setCurrentIndex(1);
    QWheelEvent wheel(QPointF(10, 10), box.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &wheel);
    // An event left unaccepted can go on to the parent, for instance to scroll a side bar.
    EXPECT_FALSE(wheel.isAccepted());
    EXPECT_EQ(box.currentIndex(), 1);
}

TEST_F(ComboBoxTest, IntBoxWithAnEmptyValue)
{
    GIntComboBox box(&window);
    box.connectToProperty(&target, "number");
    // From here on -1 stands for the empty text: setting it empties the box, and emptying the box
    // gives -1.
    box.setAllowEmpty(true, -1);
    box.setValue(5);
    ASSERT_EQ(box.currentText(), QStringLiteral("5"));
    // Created after setValue(5), so that call's signals are not counted.
    QSignalSpy changed(&box, qOverload<int>(&GIntComboBox::valueChanged));

    box.setValue(-1);
    EXPECT_EQ(box.currentText(), QString());
    // One change made by setValue() is announced twice. Setting the same value again announces
    // nothing, so the count stays at 2.
    EXPECT_EQ(intValues(changed), (QList<int>{-1, -1}));
    box.setValue(-1);
    EXPECT_EQ(changed.count(), 2);

    changed.clear();
    typeText(&box, QStringLiteral("7"));
    // Typing one key announces its value once, in contrast to setValue().
    EXPECT_EQ(intValues(changed), QList<int>{7});
    EXPECT_EQ(target.number, 7);

    changed.clear();
    clearText(&box);
    EXPECT_EQ(intValues(changed), QList<int>{-1});
    EXPECT_EQ(target.number, -1);
}

TEST_F(ComboBoxTest, NumberBoxesRejectTextsTheirTypeCannotHold)
{
    GIntComboBox intBox(&window);
    GUIntComboBox uintBox(&window);
    GDoubleComboBox doubleBox(&window);
    // Without this the box would have no line edit for typeText() to use.
    doubleBox.setEditable(true);
    const QString intError = QStringLiteral("Value must be an integer number");
    const QString uintError = QStringLiteral("Value must be a positive integer number");
    const QString doubleError = QStringLiteral("Value must be an floating point number");
    // An empty error means that the text must be accepted. The cases lie at the limits: 3000000000
    // is above the largest int, 2147483647, while -2147483648 is the smallest one, and 4294967295
    // is the largest unsigned value, one below the rejected 4294967296.
    const struct
    {
        GComboBox* box;
        QString text;
        QString error;
    } cases[] = {
        {&intBox, QStringLiteral("12a"), intError},
        {&intBox, QStringLiteral("3000000000"), intError},
        {&intBox, QStringLiteral("-2147483648"), {}},
        {&uintBox, QStringLiteral("-1"), uintError},
        {&uintBox, QStringLiteral("0"), {}},
        {&uintBox, QStringLiteral("4294967295"), {}},
        {&uintBox, QStringLiteral("4294967296"), uintError},
        {&doubleBox, QStringLiteral("1.5"), {}},
        {&doubleBox, QStringLiteral("abc"), doubleError},
    };
    for (const auto& c : cases) {
        typeText(c.box, c.text);
        // The text is printed with a failure, as all cases share these two checks.
        EXPECT_EQ(c.box->isValid(), c.error.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(firstMessage(c.box), c.error) << c.text.toStdString();
    }
}

TEST_F(ComboBoxTest, UIntBoxSetValue)
{
    GUIntComboBox box(&window);
    QSignalSpy changed(&box, qOverload<unsigned int>(&GUIntComboBox::valueChanged));
    box.setValue(5);
    EXPECT_EQ(box.currentText(), QStringLiteral("5"));
    // As with the int box, a new value is announced twice and a repeated one not at all.
    EXPECT_EQ(intValues(changed), (QList<int>{5, 5}));
    box.setValue(5);
    EXPECT_EQ(changed.count(), 2);

    box.addItem(QStringLiteral("eight"), 8u);
    // The value is matched against the items' data, so 8 selects the item "eight".
    box.setValue(8);
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST_F(ComboBoxTest, DoubleBoxShowsValuesInTheGeneralFormat)
{
    GDoubleComboBox box(&window);
    box.setEditable(true);
    box.addItem(QStringLiteral("half"), 0.5);
    box.setValue(0.1);
    EXPECT_EQ(box.currentText(), QStringLiteral("0.1"));
    // No item holds 0.1, so the value lives in the text alone and no item is current.
    EXPECT_EQ(box.currentIndex(), -1);
    box.setValue(1234567.0);
    // The general format keeps six significant digits, so 1234567 is rounded to 1.23457e+06.
    EXPECT_EQ(box.currentText(), QStringLiteral("1.23457e+06"));
    box.connectToProperty(&target, "real");
    box.setValue(0.5);
    EXPECT_EQ(box.currentIndex(), 0);
    // The item is selected, yet the text shows the number and not the item's own label "half".
    EXPECT_EQ(box.currentText(), QStringLiteral("0.5"));
    EXPECT_EQ(target.real, 0.5);
}

TEST_F(ComboBoxTest, DoubleBoxLeavingItsItemsWritesNoPassingZero)
{
    GDoubleComboBox box(&window);
    box.setEditable(true);
    box.addItem(QStringLiteral("half"), 0.5);
    // The target already holds the item's value before the two are connected.
    target.real = 0.5;
    box.connectToProperty(&target, "real");
    QList<double> written;
    // The target changes only inside this test, while written is there.
    QObject::connect(&target, &Target::realChanged, &target,
                     [&written](double value) { written.append(value); }); // clazy:exclude=lambda-in-connect
    // Going from an item to a value without one leaves index -1. There is no item data at that
    // index, and an invalid QVariant converts to 0.0, which must not reach the target on the way
    // to 0.25.
    box.setValue(0.25);
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.currentText(), QStringLiteral("0.25"));
    // Recording each announced value catches a zero that is overwritten at once; the final value
    // alone would not show it.
    EXPECT_FALSE(written.contains(0.0));
    EXPECT_EQ(target.real, 0.25);
}

TEST_F(ComboBoxTest, EnumBoxBoundToAnIntegerPropertyComplainsAndStillWritesKeys)
{
    GEnumComboBox box(&window);
    Colours colours;
    box.setFromEnum(&colours);
    ASSERT_EQ(box.count(), 3);
    // The key "green" has no text, so its row is blank but still counted.
    EXPECT_EQ(box.itemText(1), QString());
    // Must exist before the connection is tried, as the messages are issued during that call.
    MessageCatcher messages;
    box.connectToProperty(&target, "number");
    EXPECT_EQ(messages.critical,
              (QStringList{QStringLiteral("void GEnumComboBox::connectToProperty(QObject *, const char *) "
                                          "Can't connect to property number: string value of enum required"),
                           QStringLiteral("connection to property number failed.")}));

    // The box can still be connected to a suitable property after the failed attempt.
    box.connectToProperty(&target, "text");
    QSignalSpy changed(&box, qOverload<const QString&>(&GEnumComboBox::valueChanged));
    box.setCurrentIndex(2);
    // The key "blue" is written, not the displayed text "Blue".
    EXPECT_EQ(target.text, QStringLiteral("blue"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toString(), QStringLiteral("blue"));
    // Only the signal is sent and target.text stays "blue", so the box must follow the value that
    // the signal carries.
    emit target.textChanged(QStringLiteral("red"));
    EXPECT_EQ(box.currentIndex(), 0);

    // An unknown key does nothing; the checks below find only "green" disabled.
    box.setItemEnabled("nothing", false);
    box.setItemEnabled("green", false);
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    EXPECT_FALSE(model->item(1)->isEnabled());
    EXPECT_TRUE(model->item(0)->isEnabled());
    EXPECT_TRUE(model->item(2)->isEnabled());
}

TEST_F(ComboBoxTest, DisabledBoxesWriteNothingFromTheirOwnHandlers)
{
    GIntComboBox intBox(&window);
    intBox.addItem(QStringLiteral("2"), 2);
    intBox.addItem(QStringLiteral("3"), 3);
    intBox.connectToProperty(&target, "number");
    intBox.setEnabled(false);
    // Putting 9 straight into the target marks it: any write by the box replaces the 9.
    target.number = 9;
    intBox.setCurrentIndex(1);
    EXPECT_EQ(target.number, 3) << "the text change writes whether enabled or not";
    target.number = 9;
    // The handler is called directly, because setCurrentIndex() would also change the text, and
    // that path writes even in a disabled box.
    intBox.indexChanged(0);
    EXPECT_EQ(target.number, 9) << "the index handler writes only when enabled";
    intBox.setEnabled(true);
    // Enabling the box reloads the target's value, and 9 is shown although no item has it.
    EXPECT_EQ(intBox.currentText(), QStringLiteral("9"));

    GEnumComboBox enumBox(&window);
    Colours colours;
    enumBox.setFromEnum(&colours);
    target.text = QStringLiteral("red");
    enumBox.connectToProperty(&target, "text");
    enumBox.setEnabled(false);
    enumBox.setCurrentIndex(2);
    // Unlike the int box above, the enum box writes nothing when its index changes while disabled.
    // Once enabled, it goes back to the target's "red" at index 0.
    EXPECT_EQ(target.text, QStringLiteral("red"));
    enumBox.setEnabled(true);
    EXPECT_EQ(enumBox.currentIndex(), 0);

    GDoubleComboBox doubleBox(&window);
    doubleBox.setEditable(true);
    doubleBox.connectToProperty(&target, "real");
    doubleBox.setEnabled(false);
    typeText(&doubleBox, QStringLiteral("2.5"));
    // Typed text is held back too while the double box is disabled, so the target keeps its 0.0.
    EXPECT_EQ(target.real, 0.0);
}

} // namespace
