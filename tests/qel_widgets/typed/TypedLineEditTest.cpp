/*
 * Checks line edits that read their text as an unsigned, signed, decimal or hexadecimal value.
 * Each text is validated, then announced through a typed signal, and written to a bound property
 * if it is valid. The tests feed in limits and malformed texts and compare the messages, the
 * announced values and the property. The hexadecimal tests also show when added checks run and how
 * an edit treats the echo of its own write.
 */
#include "TypedTestSupport.h"

#include "qel_tools/widgets/typed/GDoubleLineEdit.h"
#include "qel_tools/widgets/typed/GHexLineEdit.h"
#include "qel_tools/widgets/typed/GIntLineEdit.h"
#include "qel_tools/widgets/typed/GUIntLineEdit.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

using namespace vx;

namespace {

// Collects the messages in the order of the list, so comparisons cover their order as well as
// their number.
QStringList messages(const GBaseValidatingLineEdit& edit)
{
    QStringList texts;
    for (const GValidationState& state : edit.errorMessage())
        texts.append(state.message());
    return texts;
}

// Remarks on every value, to show when the edits consult their pluggable checks.
class Remark : public QObject
{
public:
    // Returns a warning, not an error, so an edit that consults it gains a message but stays
    // valid.
    GValidationStateList check(QWidget*, QString)
    {
        return GValidationStateList::warning(QStringLiteral("typed.remark"), QStringLiteral("Remark"));
    }
};

TEST(TypedLineEditTest, NumberEditsAcceptOnlyWhatTheirTypeHolds)
{
    GUIntLineEdit uintEdit(nullptr);
    GIntLineEdit intEdit(nullptr);
    GDoubleLineEdit doubleEdit(nullptr);
    const QString uintError = QStringLiteral("Not a valid unsigned integer value");
    const QString intError = QStringLiteral("Not a valid integer value");
    const QString doubleError = QStringLiteral("Not a valid float value");
    // The integer rows sit on the edges of the types: 4294967295 is the largest 32-bit unsigned
    // value and 4294967296 is one too many. The decimal rows require digits on both sides of a
    // point and refuse exponents and commas.
    const struct
    {
        GLineEdit* edit;
        QString text;
        QString error;
    } cases[] = {
        {&uintEdit, QStringLiteral("4294967295"), {}},     {&uintEdit, QStringLiteral("4294967296"), uintError},
        {&uintEdit, QStringLiteral("-1"), uintError},      {&uintEdit, QString(), uintError},
        {&intEdit, QStringLiteral("-2147483648"), {}},     {&intEdit, QStringLiteral("2147483648"), intError},
        {&intEdit, QStringLiteral("-"), intError},         {&doubleEdit, QStringLiteral("3"), {}},
        {&doubleEdit, QStringLiteral("-3.25"), {}},        {&doubleEdit, QStringLiteral("0.5"), {}},
        {&doubleEdit, QStringLiteral(".5"), doubleError},  {&doubleEdit, QStringLiteral("1."), doubleError},
        {&doubleEdit, QStringLiteral("1e3"), doubleError}, {&doubleEdit, QStringLiteral("1,5"), doubleError},
    };
    for (const auto& c : cases) {
        // "x" is invalid for each of the three edits. Setting it first makes every row a real
        // change of text, even the empty one, and makes accepted rows prove that they clear an
        // earlier error.
        c.edit->setText(QStringLiteral("x"));
        c.edit->setText(c.text);
        EXPECT_EQ(c.edit->isValid(), c.error.isEmpty()) << c.text.toStdString();
        EXPECT_EQ(messages(*c.edit), c.error.isEmpty() ? QStringList() : QStringList{c.error}) << c.text.toStdString();
    }
}

TEST(TypedLineEditTest, TypedSignalsCarryZeroForInvalidTexts)
{
    GUIntLineEdit edit(nullptr);
    Target target;
    edit.connectToProperty(&target, "text");
    QSignalSpy values(&edit, &GUIntLineEdit::uintValueChanged);
    QTest::keyClicks(&edit, QStringLiteral("12"));
    // One above the unsigned limit. It is announced as 0 and value() returns 0, so isValid() is
    // needed to tell it from a typed 0. The property keeps the "12" of the last valid text.
    edit.setText(QStringLiteral("4294967296"));
    QList<uint> announced;
    for (const QList<QVariant>& arguments : values)
        announced.append(arguments.at(0).toUInt());
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_TRUE(announced.contains(12u));
    EXPECT_EQ(announced.last(), 0u);
    EXPECT_EQ(edit.value(), 0u);
    EXPECT_EQ(target.text, QStringLiteral("12")) << "an invalid text is not written";

    GDoubleLineEdit decimal(nullptr);
    decimal.setValue(2.0);
    EXPECT_EQ(decimal.text(), QStringLiteral("2.0000"));
    GIntLineEdit integer(nullptr);
    integer.setValue(-15);
    EXPECT_EQ(integer.value(), -15);
}

TEST(TypedLineEditTest, HexEditCharactersAndLengths)
{
    GHexLineEdit edit(nullptr);
    Remark remark;
    edit.addValidator(&remark, &Remark::check);
    const QString notHex = QStringLiteral("Not a valid hexadecimal value. Allowed characters are 0-9 a-f.");
    // Blanks alone give an empty list, without even the remark, so the added check is not
    // consulted for them.
    EXPECT_TRUE(edit.validate(QStringLiteral("  ")).isEmpty());
    edit.setText(QStringLiteral("ABCdef"));
    EXPECT_TRUE(edit.isValid());
    EXPECT_EQ(edit.value(), QStringLiteral("abcdef"));
    EXPECT_EQ(messages(edit), QStringList{QStringLiteral("Remark")});
    edit.setText(QStringLiteral("12G4"));
    // The edit's own error comes first and the added check still runs after it. The length errors
    // below stand alone, without the remark.
    EXPECT_EQ(messages(edit), (QStringList{notHex, QStringLiteral("Remark")}));

    // Equal limits ask for an exact length, so the message names one number. Different limits, as
    // in 4 and 6 below, get separate messages for too short and too long.
    edit.setMinLen(8);
    edit.setMaxLen(8);
    edit.setText(QStringLiteral("1234"));
    EXPECT_EQ(messages(edit), QStringList{QStringLiteral("The value must consist of 8 hex characters (currently: 4)")});
    edit.setMinLen(4);
    edit.setMaxLen(6);
    edit.setText(QStringLiteral("12"));
    EXPECT_EQ(messages(edit), QStringList{QStringLiteral("Minimum length: 4 hex characters (currently: 2)")});
    edit.setText(QStringLiteral("1234567"));
    EXPECT_EQ(messages(edit), QStringList{QStringLiteral("Maximum length: 6 hex characters (currently: 7")});
    EXPECT_EQ(edit.minimumWidth(), 200);
}

TEST(TypedLineEditTest, HexEditWritesItsPropertyAndKeepsTheTypedText)
{
    GHexLineEdit edit(nullptr);
    // Declared after the edit and so destroyed first. The lambda below has the target as its
    // context object, so its connection ends there and it cannot use a dead target.
    Target target;
    target.text = QStringLiteral("beef");
    edit.connectToProperty(&target, "text");
    EXPECT_EQ(edit.text(), QStringLiteral("beef"));
    // Besides its own announcement, the object answers every write with a differently written echo.
    QObject::connect(&edit, &GHexLineEdit::stringValueChanged, &target,
                     [&target](const QString& value) { emit target.textChanged(value.toUpper()); });
    QSignalSpy values(&edit, &GHexLineEdit::stringValueChanged);
    edit.selectAll();
    // The key replaces the selected "beef" in one edit, which gives one announcement. The property
    // receives the lower-case "a" while the field keeps "A".
    QTest::keyClicks(&edit, QStringLiteral("A"));
    EXPECT_EQ(target.text, QStringLiteral("a"));
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(edit.text(), QStringLiteral("A")) << "the echo of the write leaves the typed text";
    // A change that arrives outside a write is taken over, so ignoring the echo must not outlast
    // the write itself.
    emit target.textChanged(QStringLiteral("c0de"));
    EXPECT_EQ(edit.text(), QStringLiteral("c0de"));
}

} // namespace
