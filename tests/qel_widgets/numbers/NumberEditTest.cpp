/*
 * Tests the edits that pair a slider with a line edit, first the shared base through a subclass
 * that records its hooks, then the integer and floating-point versions. A change by the user,
 * typed, stepped or made on the slider, updates the value and the other control and goes out
 * through valueChanged or a bound property; values set by the program are clamped and shown
 * without that signal. Focus matters throughout, so most tests put the edit in a shown, active
 * window. The moc output included at the end is needed because a class with signals is declared in
 * this source file.
 */
#include "qel_tools/widgets/numbers/GDoubleEdit.h"
#include "qel_tools/widgets/numbers/GIntEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace vx;

namespace {

// The three style sheets the line edit switches between, compared as exact strings: Framed with
// focus and acceptable text, Error with focus and text that is not acceptable, Plain without focus
// whatever the text.
const QString Framed = QStringLiteral("border:1px solid palette(shadow); background:palette(base)");
const QString Error = QStringLiteral("border:1px solid palette(shadow); background:#e0a0a0");
const QString Plain = QStringLiteral("border:none; margin:1px; background:rgba(0,0,0,0)");

// Digits only are a finished number; anything else might still become one.
class LenientValidator : public QValidator
{
public:
    // Never returns Invalid, so QLineEdit lets each character in. That is how "12a" can stand in
    // the field and bring up the error background.
    State validate(QString& input, int&) const override
    {
        for (QChar c : input) {
            if (!c.isDigit())
                return Intermediate;
        }
        return input.isEmpty() ? Intermediate : Acceptable;
    }
};

// Records the hooks the base calls.
class RecordingEdit : public GNumberEdit
{
public:
    explicit RecordingEdit(QWidget* parent)
        : GNumberEdit(parent)
    {
    }
    // Hook calls in the order they came. Tests clear the list before a step, so that it holds what
    // that step caused.
    QStringList calls;

protected:
    void sliderMoved(int position) override { calls << QStringLiteral("slider %1").arg(position); }
    void textEdited(const QString& text) override { calls << QStringLiteral("text ") + text; }
    void lineEditFocusLost() override { calls << QStringLiteral("focus lost"); }
    void incrementValue() override { calls << QStringLiteral("+1"); }
    void decrementValue() override { calls << QStringLiteral("-1"); }
    void incrementValueLargeStep() override { calls << QStringLiteral("+10"); }
    void decrementValueLargeStep() override { calls << QStringLiteral("-10"); }
};

// A shown, active window holding one number edit.
template <typename Edit>
struct Window
{
    // The window is passed as the edit's parent, followed by the edit's own constructor arguments.
    // The parent deletes the edit, so there is no delete here.
    template <typename... Args>
    explicit Window(Args... args)
        : edit(new Edit(&window, args...))
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void focusLineEdit()
    {
        edit->lineEdit()->setFocus(Qt::MouseFocusReason);
        // Lets pending focus and activation events be handled before a test sends keys.
        QCoreApplication::processEvents();
    }

    // Must stay above edit: members are built in the order they are declared, and the edit's
    // constructor is given the address of this widget.
    QWidget window;
    Edit* edit;
};

TEST(GNumberEdit, LayoutGeometryAndNames)
{
    Window<RecordingEdit> w;
    EXPECT_GE(w.edit->slider()->width(), 120);
    EXPECT_EQ(w.edit->lineEdit()->width(), 50);
    EXPECT_LT(w.edit->slider()->x(), w.edit->lineEdit()->x());
    // The default resolution is 10000 positions, 0 to 9999. A single step is a hundredth of the
    // resolution and a page step a tenth.
    EXPECT_EQ(w.edit->slider()->maximum(), 9999);
    EXPECT_EQ(w.edit->slider()->singleStep(), 100);
    EXPECT_EQ(w.edit->slider()->pageStep(), 1000);
    // Giving the focus to the edit as a whole therefore gives it to the slider, not to the text
    // field.
    EXPECT_EQ(w.edit->focusProxy(), w.edit->slider());
    EXPECT_EQ(w.edit->slider()->objectName(), QStringLiteral("GNumberEdit.slider"));
    w.edit->setObjectName(QStringLiteral("size"));
    // The line edit's name follows the edit's, "size" giving "sizeLineEdit", while the slider
    // keeps its fixed name.
    EXPECT_EQ(w.edit->lineEdit()->objectName(), QStringLiteral("sizeLineEdit"));
    EXPECT_EQ(w.edit->slider()->objectName(), QStringLiteral("GNumberEdit.slider"));

    w.edit->setSliderResolution(50);
    // Integer division: 50 / 100 is 0 and 50 / 10 is 5.
    EXPECT_EQ(w.edit->slider()->singleStep(), 0);
    EXPECT_EQ(w.edit->slider()->pageStep(), 5);
}

TEST(GNumberEdit, FocusStylesAndTheErrorBackground)
{
    Window<RecordingEdit> w;
    LenientValidator validator;
    QLineEdit* line = w.edit->lineEdit();
    line->setValidator(&validator);
    line->setText(QStringLiteral("12"));
    EXPECT_EQ(line->styleSheet(), Plain);

    QTest::mouseClick(line, Qt::LeftButton);
    ASSERT_TRUE(line->hasFocus());
    EXPECT_EQ(line->styleSheet(), Framed);
    // The mouse click may have put the cursor anywhere in the text; moving it to the end makes the
    // typed letter give "12a".
    line->end(false);
    QTest::keyClick(line, Qt::Key_A);
    EXPECT_EQ(line->text(), QStringLiteral("12a"));
    EXPECT_EQ(line->styleSheet(), Error);
    EXPECT_EQ(w.edit->calls.last(), QStringLiteral("text 12a"));

    w.edit->calls.clear();
    QTest::keyClick(line, Qt::Key_Tab);
    EXPECT_FALSE(line->hasFocus());
    // The text is still "12a", but without focus the error background is not shown.
    EXPECT_EQ(line->styleSheet(), Plain);
    EXPECT_EQ(w.edit->calls, QStringList{QStringLiteral("focus lost")});
    // An edit deletes a validator still set on its line edit when it is destroyed. This one lives
    // on the stack, so it has to be taken off first.
    line->setValidator(nullptr);
}

TEST(GNumberEdit, SevenShortcutsWhileTheLineEditHasTheFocus)
{
    Window<RecordingEdit> w;
    QLineEdit* line = w.edit->lineEdit();
    const std::pair<Qt::Key, const char*> steps[] = {
        {Qt::Key_Up, "+1"}, {Qt::Key_Down, "-1"}, {Qt::Key_PageUp, "+10"}, {Qt::Key_PageDown, "-10"}};
    for (const auto& [key, call] : steps) {
        // The focus is set anew for each key, so one round does not depend on where the last one
        // left it.
        w.focusLineEdit();
        w.edit->calls.clear();
        QTest::keyClick(line, key);
        EXPECT_EQ(w.edit->calls, QStringList{QString::fromLatin1(call)}) << call;
    }
    // Escape, Return and the keypad's Enter all end typing by handing the focus to the slider, and
    // the hook for lost focus must run once, not twice.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Escape, Qt::NoModifier}, std::pair{Qt::Key_Return, Qt::NoModifier},
          std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
        w.focusLineEdit();
        ASSERT_TRUE(line->hasFocus());
        w.edit->calls.clear();
        QTest::keyClick(line, key, modifiers);
        EXPECT_TRUE(w.edit->slider()->hasFocus()) << key;
        EXPECT_EQ(w.edit->calls, QStringList{QStringLiteral("focus lost")}) << key;
    }
    // With the slider focused the slider takes the key itself.
    w.edit->calls.clear();
    QTest::keyClick(w.edit->slider(), Qt::Key_Up);
    // The slider starts at 0 and moves by its single step of 100; no step hook of the edit is
    // called.
    EXPECT_EQ(w.edit->calls, QStringList{QStringLiteral("slider 100")});
}

TEST(GNumberEdit, OnlySliderMovesTheWidgetDidNotMakeReachTheHook)
{
    Window<RecordingEdit> w;
    // Moving the slider through the edit is silent. Setting the slider to 500 again is silent too,
    // as QSlider reports no change of value; the repeated 800 below drops out for the same reason.
    w.edit->setSliderPos(500);
    EXPECT_TRUE(w.edit->calls.isEmpty());
    w.edit->slider()->setValue(500);
    for (int position : {700, 800, 800, 900})
        w.edit->slider()->setValue(position);
    EXPECT_EQ(w.edit->calls,
              (QStringList{QStringLiteral("slider 700"), QStringLiteral("slider 800"), QStringLiteral("slider 900")}));

    w.edit->calls.clear();
    // The slider stands at 900, and a resolution of 100 ends at 99. The slider pulls itself back
    // to 99, and that move is reported because it did not come through setSliderPos.
    w.edit->setSliderResolution(100);
    EXPECT_EQ(w.edit->calls, QStringList{QStringLiteral("slider 99")});
}

TEST(GNumberEdit, TheWheelOverTheSliderChangesNothing)
{
    Window<RecordingEdit> w;
    // Starting in the middle leaves room both ways, so a move in either direction would show. The
    // angle delta of 120 is one notch of an ordinary wheel.
    w.edit->setSliderPos(5000);
    QSlider* slider = w.edit->slider();
    const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
    QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(slider, &wheel);
    EXPECT_EQ(slider->value(), 5000);
    EXPECT_TRUE(w.edit->calls.isEmpty());
}

TEST(GNumberEdit, AValidatorLeftOnTheLineEditGoesWithTheEdit)
{
    // The validator has no parent, so nothing else would delete it. QPointer turns null when its
    // object is destroyed, which shows that the edit did so.
    QPointer<QValidator> validator = new LenientValidator;
    {
        RecordingEdit edit(nullptr);
        edit.lineEdit()->setValidator(validator);
    }
    EXPECT_TRUE(validator.isNull());
}

TEST(GIntEdit, TypingStepsAndTheSlider)
{
    Window<GIntEdit> w(false, false);
    QSignalSpy changed(w.edit, &GIntEdit::valueChanged);
    // The default range ends at 100, so 500 is clamped and the slider goes to its last position.
    // No signal is sent, as the program made the change.
    w.edit->setValue(500);
    EXPECT_EQ(w.edit->value(), 100);
    EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("100"));
    EXPECT_EQ(w.edit->slider()->value(), 9999);
    EXPECT_EQ(changed.count(), 0);

    // A large step is 10: 95 + 10 is clamped to 100, and the second press stays there. Both
    // presses send valueChanged, even though the second changes nothing.
    w.edit->setValue(95);
    w.focusLineEdit();
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_PageUp);
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_PageUp);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 100);
    EXPECT_EQ(changed.at(1).at(0).toInt(), 100);

    w.edit->lineEdit()->selectAll();
    QTest::keyClicks(w.edit->lineEdit(), QStringLiteral("50"));
    EXPECT_EQ(w.edit->value(), 50);
    EXPECT_EQ(changed.last().at(0).toInt(), 50);
    // The default range of 1 to 100 has 99 units over 9999 positions, 101 for each unit, so 50
    // lies at 49 * 101 = 4949. Below, position 101 is one unit up from 1, which is 2.
    EXPECT_EQ(w.edit->slider()->value(), 4949);
    // A refused keystroke and an out-of-range text change nothing but the background.
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_A);
    EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("50"));
    // "500" is out of range but stays visible while typing goes on; the value remains 50. Escape
    // ends typing and puts the text of the current value back.
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_0);
    EXPECT_EQ(w.edit->lineEdit()->styleSheet(), Error);
    EXPECT_EQ(w.edit->value(), 50);
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("50"));

    changed.clear();
    w.edit->slider()->setValue(101);
    EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("2"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);

    // The value 2 is below the new range and is raised to 10, again without a signal, so the count
    // stays at 1.
    w.edit->setRange(GSliderRange<int>(10, 20));
    EXPECT_EQ(w.edit->value(), 10);
    EXPECT_EQ(changed.count(), 1);
}

TEST(GIntEdit, PercentageTextReadsTheNumberAndShowsTheSuffix)
{
    Window<GIntEdit> w(true, false);
    QSignalSpy changed(w.edit, &GIntEdit::valueChanged);
    w.edit->setValue(10);
    EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("10 %"));
    // The suffix can be typed with or without the space. Return then rewrites the text in the
    // standard form.
    for (const char* typed : {"50 %", "50%"}) {
        w.focusLineEdit();
        w.edit->lineEdit()->selectAll();
        QTest::keyClicks(w.edit->lineEdit(), QString::fromLatin1(typed));
        EXPECT_EQ(changed.last().at(0).toInt(), 50) << typed;
        QTest::keyClick(w.edit->lineEdit(), Qt::Key_Return);
        EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("50 %"));
    }
}

// A property that only takes what the edit hands on, for checking every write.
class Texture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged)

public:
    int size() const { return mSize; }
    void setSize(int size)
    {
        // Records a write even if the value is the same, so that superfluous writes show up. The
        // signal goes out just for a real change, which keeps edit and property from notifying
        // each other endlessly.
        written.append(size);
        if (size != mSize) {
            mSize = size;
            emit sizeChanged(size);
        }
    }
    QList<int> written;

signals:
    void sizeChanged(int size);

private:
    int mSize = 512;
};

TEST(GIntEdit, PowersOfTwoOnlyReachTheBoundProperty)
{
    Window<GIntEdit> w(false, true);
    w.edit->setRange(GSliderRangePOT(128, 16384));
    Texture texture;
    w.edit->connectToProperty(&texture, "size");
    EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("512"));
    // In this mode a slider position is an index into the values of the range: 128, 256, 512, so
    // 512 is at position 2.
    EXPECT_EQ(w.edit->slider()->value(), 2);

    w.focusLineEdit();
    w.edit->lineEdit()->selectAll();
    QTest::keyClicks(w.edit->lineEdit(), QStringLiteral("1000"));
    // 1000 is rounded to 1024, the nearest power of two, for the property and the slider, while
    // the text stays as typed as long as the field has the focus.
    EXPECT_EQ(texture.size(), 1024);
    EXPECT_EQ(w.edit->slider()->value(), 3);
    EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("1000"));

    // The step keys go from power to power and stop at the ends of the range.
    const std::pair<Qt::Key, int> keys[] = {{Qt::Key_Up, 2048},       {Qt::Key_PageUp, 4096}, {Qt::Key_Down, 2048},
                                            {Qt::Key_PageDown, 1024}, {Qt::Key_Down, 512},    {Qt::Key_Down, 256},
                                            {Qt::Key_Down, 128},      {Qt::Key_Down, 128}};
    for (const auto& [key, expected] : keys) {
        QTest::keyClick(w.edit->lineEdit(), key);
        EXPECT_EQ(w.edit->value(), expected);
        EXPECT_EQ(texture.size(), expected);
    }
    w.edit->setValue(16384);
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(w.edit->value(), 16384);

    // The slider's keys move one power at a time.
    w.edit->slider()->setFocus();
    w.edit->setValue(1024);
    QTest::keyClick(w.edit->slider(), Qt::Key_Right);
    EXPECT_EQ(texture.size(), 2048);

    // A program value that is no power of two steps to the neighbouring powers.
    w.edit->setRange(GSliderRangePOT(100, 1000));
    w.edit->setValue(900);
    w.focusLineEdit();
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_Up);
    // The next power above 900 is 1024, outside the range, so Up gives 512, the largest power of
    // two not above 1000.
    EXPECT_EQ(w.edit->value(), 512);
    w.edit->setValue(200);
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(w.edit->value(), 128);
    // The table's 100, 200, 400, 800 are not powers of two: the slider hands on the nearest ones.
    w.edit->slider()->setValue(3);
    EXPECT_EQ(texture.size(), 512);
    for (int written : std::as_const(texture.written))
        EXPECT_EQ(written & (written - 1), 0) << written;
}

TEST(GIntEdit, BindingFollowsThePropertyAndLogsAMissingNotifySignal)
{
    Texture texture;
    GIntEdit edit(nullptr, false, false);
    edit.setRange(GSliderRange<int>(0, 1000));
    edit.connectToProperty(&texture, "size");
    // Binding the same property a second time must not add a second connection; the single entry
    // in written after the slider move checks that.
    edit.connectToProperty(&texture, "size");
    EXPECT_EQ(edit.value(), 512);
    texture.setSize(300);
    EXPECT_EQ(edit.lineEdit()->text(), QStringLiteral("300"));
    texture.written.clear();
    edit.slider()->setValue(9999);
    EXPECT_EQ(texture.written, QList<int>{1000});

    QWidget noNotify;
    // QWidget declares no "count", so this creates a dynamic property, which has no notify signal.
    // The edit must still take over its current value.
    noNotify.setProperty("count", 7);
    edit.connectToProperty(&noNotify, "count");
    EXPECT_EQ(edit.value(), 7);
}

TEST(GIntEdit, TypedTextStaysInsideTheDefaultRange)
{
    Window<GIntEdit> w(false, false);
    QSignalSpy changed(w.edit, &GIntEdit::valueChanged);
    w.focusLineEdit();
    // "5" and "50" are accepted on the way; the last digit makes 500, beyond the limit of 100, so
    // the value and the last signal stay at 50.
    QTest::keyClicks(w.edit->lineEdit(), QStringLiteral("500"));
    EXPECT_EQ(w.edit->lineEdit()->styleSheet(), Error);
    EXPECT_EQ(w.edit->value(), 50);
    EXPECT_EQ(changed.last().at(0).toInt(), 50);
}

TEST(GDoubleEdit, TextFormatAndClamping)
{
    GDoubleEdit edit(nullptr, false);
    edit.setValue(150.4);
    EXPECT_EQ(edit.value(), 100.0);
    EXPECT_EQ(edit.lineEdit()->text(), QStringLiteral("100"));
    edit.setRange(GSliderRange<double>(0.0, 1000.0));
    // Whole numbers are shown without ".0", and 2.5 keeps its decimal while 150.4 loses it. 99.96
    // is rounded up to "100".
    const std::pair<double, const char*> cases[] = {
        {2.0, "2"}, {2.5, "2.5"}, {99.96, "100"}, {150.4, "150"}, {123.4, "123"}};
    for (const auto& [value, text] : cases) {
        edit.setValue(value);
        EXPECT_EQ(edit.lineEdit()->text(), QString::fromLatin1(text)) << value;
    }
    EXPECT_EQ(GDoubleEdit::formatValue(-3.0), QStringLiteral("-3"));
    // Changing the format after construction takes effect with the value set next.
    edit.setPercentageFormat(true);
    edit.setValue(12.5);
    EXPECT_EQ(edit.lineEdit()->text(), QStringLiteral("12.5 %"));
}

TEST(GDoubleEdit, TypedCommaAndSteps)
{
    Window<GDoubleEdit> w(false);
    QSignalSpy changed(w.edit, &GDoubleEdit::valueChanged);
    w.edit->setRange(GSliderRange<double>(0.0, 10.0));
    w.focusLineEdit();
    w.edit->lineEdit()->selectAll();
    QTest::keyClicks(w.edit->lineEdit(), QStringLiteral("1,5"));
    EXPECT_EQ(w.edit->lineEdit()->text(), QStringLiteral("1.5"));
    EXPECT_EQ(w.edit->value(), 1.5);
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_Up);
    EXPECT_EQ(w.edit->value(), 2.5);
    QTest::keyClick(w.edit->lineEdit(), Qt::Key_PageUp);
    // A large step of 10 takes 2.5 to 12.5, which is clamped to 10, the end of the range.
    EXPECT_EQ(w.edit->value(), 10.0);
    EXPECT_EQ(changed.last().at(0).toDouble(), 10.0);
    // Five keys give four signals, with the values 1, 1.5, 2.5 and 10: typing the separator leaves
    // the value at 1.
    EXPECT_EQ(changed.count(), 4);
}

} // namespace

#include "NumberEditTest.moc"
