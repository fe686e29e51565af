/*
 * Checks the spin boxes, sliders and check box that bind to a property: they read it on
 * connecting, follow its notify signal and write changes back. Further tests cover the error
 * display, the clearing of spin boxes, the number format and the handling of wheel events. The
 * fixture supplies a shown window as parent and a Target with the properties. Controls are locals
 * of each test, so they are gone before the window and the target.
 */
#include "TypedTestSupport.h"

#include "../validation/ValidationTestSupport.h"

#include "qel_tools/widgets/typed/DoubleSpinBox.h"
#include "qel_tools/widgets/typed/GCheckBox.h"
#include "qel_tools/widgets/typed/GDoubleSpinBox.h"
#include "qel_tools/widgets/typed/GSlider.h"
#include "qel_tools/widgets/typed/GSliderUInt.h"
#include "qel_tools/widgets/typed/GSpinBoxInt.h"
#include "qel_tools/widgets/typed/GSpinBoxUInt.h"
#include "qel_tools/widgets/typed/SpinBox.h"
#include "qel_tools/widgets/validation/GPopupIcon.h"

#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace vx;

namespace {

// Sends one wheel notch upwards, an angle delta of 120, straight to the widget. sendEvent returns
// after the event was handled, so the caller can compare values at once.
void turnWheel(QWidget* widget)
{
    QWheelEvent wheel(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

class SpinBoxTest : public ::testing::Test
{
protected:
    SpinBoxTest() { window.show(); }

    QWidget window;
    Target target;
};

TEST_F(SpinBoxTest, IntSpinBoxFollowsAndWritesItsProperty)
{
    GSpinBoxInt box(&window);
    EXPECT_EQ(box.minimum(), std::numeric_limits<int>::min());
    // Assigned before connecting and without a signal, so the 12 in the box must come from the
    // read that connecting does.
    target.number = 12;
    box.connectToProperty(&target, "number");
    EXPECT_EQ(box.value(), 12);
    emit target.numberChanged(40);
    EXPECT_EQ(box.value(), 40);
    // The emit assigns nothing to target.number. It holds 40 because the box wrote its new value
    // back.
    EXPECT_EQ(target.number, 40);
    box.internalLineEdit()->selectAll();
    QTest::keyClicks(box.internalLineEdit(), QStringLiteral("-7"));
    EXPECT_EQ(target.number, -7);
    QSignalSpy changed(&box, qOverload<int>(&QSpinBox::valueChanged));
    // A signal that repeats the number held must not raise valueChanged, or box and property could
    // keep answering each other.
    emit target.numberChanged(-7);
    EXPECT_TRUE(changed.isEmpty());
}

TEST_F(SpinBoxTest, BindingWithoutNotifySignalLogsOnceAndStillWrites)
{
    GSpinBoxInt box(&window);
    target.silent = 3;
    MessageCatcher messages;
    // A property without a notify signal cannot be followed. The failed connection is logged, yet
    // the value is still read here and later changes of the box are still written.
    box.connectToProperty(&target, "silent");
    EXPECT_EQ(messages.critical, QStringList{QStringLiteral("connection to property silent failed.")});
    EXPECT_EQ(box.value(), 3);
    box.setValue(9);
    EXPECT_EQ(target.silent, 9);
}

TEST_F(SpinBoxTest, ErrorsShowInRedWithRoomForTheIcon)
{
    GSpinBoxInt box(&window);
    box.setGeometry(0, 0, 120, 30);
    box.setError(GValidationStateList::error(QStringLiteral("Too many")));
    EXPECT_FALSE(box.isValid());
    EXPECT_EQ(box.styleSheet(), QStringLiteral("color:red"));
    // The margin of 24 pixels holds the 16 pixel icon, which starts 20 pixels from the right edge,
    // and so leaves 4 pixels on either side of it.
    EXPECT_EQ(box.internalLineEdit()->textMargins().right(), 24);
    box.updateButtonPositions();
    const QLineEdit* edit = box.internalLineEdit();
    EXPECT_EQ(box.popupIcon()->geometry().left(), edit->mapTo(&box, QPoint(0, 0)).x() + edit->width() - 20);
    EXPECT_EQ(box.popupIcon()->size(), QSize(16, 16));
    EXPECT_FALSE(box.popupIcon()->isHidden());
    // Called without an argument, setError() takes the error away, and the colour and the margin
    // go with it.
    box.setError();
    EXPECT_TRUE(box.isValid());
    EXPECT_EQ(box.styleSheet(), QString());
    EXPECT_EQ(box.internalLineEdit()->textMargins().right(), 0);
}

TEST_F(SpinBoxTest, EmptySpinBoxReportsOnlyTypedNonEmptyTexts)
{
    SpinBox box(&window);
    box.setValue(5);
    box.clear();
    EXPECT_EQ(box.text(), QString());
    // The same number as before clear() must bring the text back. Skipping the call because the
    // number is unchanged would leave the field empty.
    box.setValue(5);
    EXPECT_EQ(box.text(), QStringLiteral("5"));

    QSignalSpy typed(&box, &SpinBox::textEdited);
    QLineEdit* edit = box.findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(&box, QStringLiteral("42"));
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Backspace);
    QStringList texts;
    for (const QList<QVariant>& arguments : typed)
        texts.append(arguments.at(0).toString());
    // The texts were "4", "42", "4" and finally an empty one. The last is not reported, and
    // neither were the setValue() calls.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("4"), QStringLiteral("42"), QStringLiteral("4")}));

    DoubleSpinBox decimal(&window);
    decimal.setValue(1.5);
    decimal.clear();
    EXPECT_EQ(decimal.text(), QString());
    decimal.setValue(1.5);
    EXPECT_EQ(decimal.text(), QStringLiteral("1.50"));
}

TEST_F(SpinBoxTest, DoubleSpinBoxWritesAPointAndGrowsWithItsNumber)
{
    // Keeps the current default locale. The box is built while German is the default, which would
    // write a decimal comma, and the default is put back right after so that other tests are not
    // affected.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    GDoubleSpinBox box(&window);
    QLocale::setDefault(previous);
    box.setValue(1234.5);
    EXPECT_EQ(box.text(), QStringLiteral("1234.50"));
    const int narrow = box.minimumWidth();
    box.setValue(12345678.25);
    EXPECT_GT(box.minimumWidth(), narrow);
    // The minimum width is the width of the text in the box's font plus 35 pixels, so it grows
    // with the number of digits.
    EXPECT_EQ(box.minimumWidth(), box.fontMetrics().horizontalAdvance(QStringLiteral("12345678.25")) + 35);
}

TEST_F(SpinBoxTest, UnsignedControlsStopAtTheSignedLimit)
{
    GSpinBoxUInt spin(&window);
    EXPECT_EQ(spin.minimum(), 0);
    EXPECT_EQ(spin.maximum(), 2147483647);
    // 4000000000 lies above the signed limit of 2147483647. The box then stands at 0, not at its
    // maximum.
    spin.setValue2(4000000000u);
    EXPECT_EQ(spin.value(), 0);
    spin.connectToProperty(&target, "unsignedNumber");
    emit target.unsignedNumberChanged(77);
    EXPECT_EQ(spin.value(), 77);
    EXPECT_EQ(target.unsignedNumber, 77u);

    GSliderUInt slider(&window);
    // The range comes before the binding, because a slider's default maximum of 99 would cut the
    // 500 sent below.
    slider.setRange(0, 1000);
    slider.connectToProperty(&target, "unsignedNumber");
    // The property still holds the 77 that the spin box wrote, and the slider reads it on
    // connecting.
    EXPECT_EQ(slider.value(), 77);
    QSignalSpy moved(&slider, &QSlider::valueChanged);
    emit target.unsignedNumberChanged(77);
    EXPECT_TRUE(moved.isEmpty());
    emit target.unsignedNumberChanged(500);
    EXPECT_EQ(slider.value(), 500);
    // Steps the slider as a user action would, by the default single step of 1, so 501 reaches the
    // property.
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(target.unsignedNumber, 501u);
}

TEST_F(SpinBoxTest, SliderMovesOnlyForANewValue)
{
    GSlider slider(&window);
    EXPECT_EQ(slider.orientation(), Qt::Vertical);
    slider.setRange(0, 100);
    slider.connectToProperty(&target, "number");
    QSignalSpy moved(&slider, &QSlider::valueChanged);
    slider.setValue2(0);
    EXPECT_TRUE(moved.isEmpty());
    slider.setValue2(30);
    EXPECT_EQ(slider.value(), 30);
    EXPECT_EQ(target.number, 30);
}

TEST_F(SpinBoxTest, TheWheelChangesNoValue)
{
    GSpinBoxInt spinInt(&window);
    GSpinBoxUInt spinUInt(&window);
    SpinBox spin(&window);
    DoubleSpinBox decimal(&window);
    GDoubleSpinBox fixed(&window);
    GSliderUInt sliderUInt(&window);
    GSlider slider(&window);
    GCheckBox check(&window);
    // The boxes share only a base class without a value, so their texts are compared. The class
    // name in the message tells which one failed.
    for (QAbstractSpinBox* box :
         std::initializer_list<QAbstractSpinBox*>{&spinInt, &spinUInt, &spin, &decimal, &fixed}) {
        box->setGeometry(0, 0, 100, 30);
        const QString before = box->text();
        turnWheel(box);
        EXPECT_EQ(box->text(), before) << box->metaObject()->className();
    }
    for (QSlider* each : std::initializer_list<QSlider*>{&sliderUInt, &slider}) {
        each->setRange(0, 10);
        // The middle of the range leaves room on both sides, so a step in either direction would
        // show.
        each->setValue(5);
        turnWheel(each);
        EXPECT_EQ(each->value(), 5) << each->metaObject()->className();
    }
    check.setChecked(true);
    turnWheel(&check);
    EXPECT_TRUE(check.isChecked());
}

// Refuses the checked state.
class CheckRule : public QObject
{
public:
    GValidationStateList check(QWidget*, int state)
    {
        return state == Qt::Checked ? GValidationStateList::error(QStringLiteral("Not allowed"))
                                    : GValidationStateList();
    }
};

TEST_F(SpinBoxTest, CheckBoxMirrorsItsPropertyThroughItsChecks)
{
    GCheckBox check(&window);
    // A number other than zero counts as checked: 3 checks the box, and the 0 assigned below
    // unchecks it when the binding is made again and reads the property.
    target.number = 3;
    check.connectToProperty(&target, "number");
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(check.text(), QStringLiteral(" "));
    target.number = 0;
    check.connectToProperty(&target, "number");
    EXPECT_FALSE(check.isChecked());

    CheckRule rule;
    check.addValidator(&rule, &CheckRule::check);
    check.connectToProperty(&target, "flag");
    // Clicks near the left edge, where the indicator is drawn, since the label is a single space
    // and leaves little else to hit.
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, check.height() / 2));
    // The box does take the refused state. The check holds back just the write to the property and
    // shows the icon.
    ASSERT_TRUE(check.isChecked());
    EXPECT_FALSE(target.flag);
    EXPECT_FALSE(check.popupIcon()->isHidden());
    EXPECT_EQ(check.popupIcon()->validationList().first().message(), QStringLiteral("Not allowed"));

    // Set behind the box's back, so that false after the next click proves that the accepted
    // unchecked state was written.
    target.flag = true;
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, check.height() / 2));
    EXPECT_FALSE(target.flag);
    EXPECT_TRUE(check.popupIcon()->isHidden());

    GCheckBox disabled(&window);
    disabled.connectToProperty(&target, "flag");
    disabled.setEnabled(false);
    // While the box is disabled, its changes do not reach the property.
    disabled.setValue(true);
    EXPECT_FALSE(target.flag);
}

TEST_F(SpinBoxTest, CheckBoxIconMovesWithTheBox)
{
    GCheckBox check(&window);
    check.show();
    check.popupIcon()->resize(16, 16);
    check.setGeometry(10, 100, 80, 20);
    EXPECT_EQ(check.popupIcon()->parentWidget(), &window);
    // The icon is a child of the window, so its position is in window coordinates: 10 + 80 + 5 =
    // 95 across, and 100 + (20 - 16) / 2 = 102 down. It has to be moved along whenever the box
    // moves.
    EXPECT_EQ(check.popupIcon()->pos(), QPoint(95, 102));
    check.move(30, 40);
    EXPECT_EQ(check.popupIcon()->pos(), QPoint(115, 42));
}

} // namespace
