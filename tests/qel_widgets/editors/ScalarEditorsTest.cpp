/*
 * Drives the int, unsigned, double, colour and point editors through their real Qt widgets and
 * checks what reaches the properties behind them. A description supplies name, label and bounds,
 * the properties hold the values, and setProperties ties an editor to one or several of them.
 * Keystrokes, clicks and dialog choices then travel from the widget into the bound properties, and
 * the texts on the project's undo stack show how the change was recorded. Widgets catch up with
 * property changes later, so the tests call settle before they read a field back after a change.
 */
#include "EditorTestSupport.h"
#include "ModalScript.h"

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/widgets/editors/PropertyColorEdit.h"
#include "qel_tools/widgets/editors/PropertyDoubleEdit.h"
#include "qel_tools/widgets/editors/PropertyIntEdit.h"
#include "qel_tools/widgets/editors/PropertyPointFEdit.h"
#include "qel_tools/widgets/editors/PropertyUnsignedIntEdit.h"

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <limits>
#include <memory>

using namespace vx;

using namespace editortest;

namespace {

// Finds a child by object name, which for these editors is the class name with the property name
// in brackets. The check is an EXPECT because gtest's ASSERT macros need a function returning
// void; a missing field is therefore reported with its name and handed back as null.
QLineEdit* namedLineEdit(QWidget* root, const QString& name)
{
    auto* line = root->findChild<QLineEdit*>(name);
    EXPECT_NE(line, nullptr) << name.toStdString();
    return line;
}

// Keys go in at the cursor, and focus given for a mouse reason does not make a line edit select
// its text. Callers that want to replace a shown value select it first; a field with mixed values
// is empty and needs no selection.
void typeInto(QWidget* widget, const QString& text)
{
    widget->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(widget, text);
}

} // namespace

// Checks which scale the editor picks for a description, through the number of slider stops and
// the value in the middle. A linear scale would put 500 in the middle of 0 to 1000, whereas 61 is
// expected, which leaves finer steps for small values.
TEST(PropertyIntEdit, SliderRangeFollowsTheDescription)
{
    struct Case
    {
        const char* name;
        int min, max;
        bool percentage, potOnly;
        // The number of stops is one more than the slider's maximum, and the middle value belongs
        // to stop positions / 2. From 128 to 16384 there are 8 powers of two, so stop 4 gives 128
        // * 2^4 = 2048.
        int positions, middleValue;
    };
    // The expected middle of the last 0 to 400 case is computed by the range class itself, so that
    // case checks that the editor chooses these arguments, not the arithmetic behind them.
    const GSliderRange<int> segmented(0, 400, 1, 2, 40, 20, 100);
    const Case cases[] = {
        {"powers of two", 128, 16384, false, true, 8, 2048},
        {"long range", 0, 1000, false, false, 10000, 61},
        {"percentage around 100", 0, 400, true, false, 10000, 100},
        {"long range without percentage", 0, 400, false, false, 10000, segmented.valueForSliderPosition(5000)},
        {"short range", 1, 100, true, false, 10000, 50},
    };
    QWidget parent;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropertyDescriptionInt description(QStringLiteral("n"), QStringLiteral("N"), QString(), c.min, c.max);
        description.setPercentageFormat(c.percentage);
        // The setter takes no argument, so it is called just for the case that wants it; the flags
        // are in place before the editor is built from the description.
        if (c.potOnly)
            description.setPOTOnly();
        PropertyIntEdit edit(&parent, &description, nullptr);
        EXPECT_EQ(edit.edit()->slider()->maximum() + 1, c.positions);
        EXPECT_EQ(edit.edit()->range().valueForSliderPosition(c.positions / 2), c.middleValue);
    }
}

// The description is given no bounds, and the editor has no project. The step still lands on the
// undo stack of the project that the property belongs to.
TEST(PropertyUnsignedIntEdit, BoundsAreCappedAndCompareUnsigned)
{
    QWidget parent;
    PropertyDescriptionUnsignedInt wide(QStringLiteral("n"), QStringLiteral("N"), QString());
    PropertyUnsignedIntEdit wideEdit(&parent, &wide, nullptr);
    // The upper end is 2147483647, the largest int, although an unsigned value could go up to
    // 4294967295.
    EXPECT_EQ(wideEdit.edit()->range().max(), std::numeric_limits<int>::max());

    GProject project(QStringLiteral("doc"));
    PropertyUnsignedInt a(&project, QStringLiteral("n"), 7u);
    wideEdit.setProperties({&a});
    auto* line = namedLineEdit(&parent, QStringLiteral("PropertyUnsignedIntEdit(n)"));
    EXPECT_EQ(line->text(), QStringLiteral("7"));
    // Without the selection the digits would join the 7 already in the field instead of replacing
    // it.
    line->selectAll();
    typeInto(line, QStringLiteral("42"));
    EXPECT_EQ(a.value(), 42u);
    // Two keystrokes, 4 and then 2, leave a single entry on the stack.
    EXPECT_EQ(undoTexts(project.undoStack()), QStringList{QStringLiteral("'N' change")});
}

// Follows one field through its states: unbound, mixed, equal after typing, mixed again after
// undo, and equal again after a change made outside the editor.
TEST(PropertyIntEdit, TypingOverMixedValuesWritesOneMacro)
{
    Window w;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionInt description(QStringLiteral("count"), QStringLiteral("Count"), QStringLiteral("How many"), 0,
                                       1000);
    PropertyInt a(&project, QStringLiteral("count"), 3);
    PropertyInt b(&project, QStringLiteral("count"), 5);
    PropertyIntEdit edit(&w.widget, &description, &project);
    w.add(edit);
    auto* line = namedLineEdit(&w.widget, QStringLiteral("PropertyIntEdit(count)"));
    // Before setProperties the editor has nothing to write to, so it is disabled and empty; the
    // tooltip already comes from the description.
    EXPECT_FALSE(edit.widget()->isEnabled());
    EXPECT_EQ(line->text(), QString());
    EXPECT_EQ(edit.widget()->toolTip(), QStringLiteral("How many"));

    edit.setProperties({&a, &b});
    EXPECT_TRUE(edit.widget()->isEnabled());
    // 3 and 5 differ, so the field is empty, but unlike the unbound editor it accepts input.
    EXPECT_EQ(line->text(), QString());
    typeInto(line, QStringLiteral("4"));
    EXPECT_EQ(a.value(), 4);
    EXPECT_EQ(b.value(), 4);
    // One keystroke changes two properties, and both changes sit in one macro so that a single
    // undo takes them back together. The text in square brackets lists the macro's children.
    EXPECT_EQ(undoTexts(project.undoStack()),
              QStringList{QStringLiteral("'Count' change (2x) ['Count' change | 'Count' change]")});
    settle(edit);
    EXPECT_EQ(line->text(), QStringLiteral("4"));

    // An undo shows in the field on the next turn of the event loop.
    project.undoStack()->undo();
    settle(edit);
    // The undo brought back 3 and 5, so there is no common value to show.
    EXPECT_EQ(line->text(), QString());
    // Now both properties hold 3, and the field leaves its mixed state although nothing was typed
    // into it.
    b.setValue(3, QStringLiteral("x"));
    settle(edit);
    EXPECT_EQ(line->text(), QStringLiteral("3"));
}

TEST(PropertyDoubleEdit, ShowsAndWritesTheValue)
{
    Window w;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionDouble description(QStringLiteral("scale"), QStringLiteral("Scale"), QString(), 0.0, 10.0);
    PropertyDouble a(&project, QStringLiteral("scale"), 2.5);
    PropertyDoubleEdit edit(&w.widget, &description, &project);
    w.add(edit);
    edit.setProperties({&a});
    auto* line = namedLineEdit(&w.widget, QStringLiteral("PropertyDoubleEdit(scale)"));
    EXPECT_EQ(line->text(), QStringLiteral("2.5"));
    // The field shows 2.5, so a 7 typed without selecting would be inserted into that number.
    line->selectAll();
    typeInto(line, QStringLiteral("7"));
    EXPECT_EQ(a.value(), 7.0);
    EXPECT_EQ(undoTexts(project.undoStack()), QStringList{QStringLiteral("'Scale' change")});
}

// The members are destroyed in reverse order, so the editor goes first, while the window, project,
// description and properties it was given still exist. Keep it declared after them.
struct ColourFixture
{
    ColourFixture()
    {
        w.add(edit);
        // The constructor body runs after the member initializers, so the editor and its widget
        // exist here and the null default is replaced.
        button = qobject_cast<QPushButton*>(edit.widget());
    }
    Window w;
    GProject project{QStringLiteral("doc")};
    PropertyDescriptionColor description{QStringLiteral("tint"), QStringLiteral("Tint"), QString()};
    PropertyColor a{&project, QStringLiteral("tint"), QColor(Qt::red)};
    PropertyColor b{&project, QStringLiteral("tint"), QColor(Qt::blue)};
    PropertyColorEdit edit{&w.widget, &description, &project};
    QPushButton* button = nullptr;
};

// Checks the button in its three states: unbound, one colour, and differing colours. The first and
// last use the palette's button colour as background, since there is no single colour to show.
TEST(PropertyColorEdit, ButtonShowsTheColourItsNameAndAReadableText)
{
    ColourFixture f;
    const QString buttonColour = QApplication::palette().color(QPalette::Button).name();
    EXPECT_FALSE(f.button->isEnabled());
    EXPECT_EQ(f.button->text(), QString());
    EXPECT_TRUE(f.button->styleSheet().endsWith(QStringLiteral("background-color: ") + buttonColour));

    struct Case
    {
        QColor colour;
        const char* text;
        const char* textColour;
    };
    // The two greens lie on either side of the switch in text colour: with 178 the text is still
    // white, with 179 it is black.
    const Case cases[] = {{Qt::black, "#000000", "#ffffff"},
                          {Qt::white, "#ffffff", "#000000"},
                          {QColor(0, 178, 0), "#00b200", "#ffffff"},
                          {QColor(0, 179, 0), "#00b300", "#000000"}};
    for (const Case& c : cases) {
        f.a.setValueWithoutUndoAndAnnounceChange(c.colour);
        // Binding again refreshes the button at once, so the loop needs no settle between cases.
        f.edit.setProperties({&f.a});
        EXPECT_EQ(f.button->text(), QLatin1String(c.text));
        EXPECT_TRUE(f.button->isEnabled());
        // The background is the property's colour, the same string as the button's text. Comparing
        // std::string lets gtest print both sides readably when they differ.
        EXPECT_EQ(f.button->styleSheet().toStdString(),
                  QStringLiteral("border: 1px solid black;padding: 1px; margin-top: 3px; margin-bottom: 4px;"
                                 "border-radius: 6px;color: %1; background-color: %2")
                      .arg(QLatin1String(c.textColour), QLatin1String(c.text))
                      .toStdString());
    }
    // The loop left a at #00b300 and b is still blue, so the two disagree.
    f.edit.setProperties({&f.a, &f.b});
    EXPECT_EQ(f.button->text(), QStringLiteral("multiple values"));
    EXPECT_TRUE(f.button->styleSheet().endsWith(QStringLiteral("background-color: ") + buttonColour));
}

// The dialog writes its current colour into the properties while it is open, and cancelling has to
// undo that for each property separately, since red and blue cannot be restored from one
// remembered colour.
TEST(PropertyColorEdit, CancellingTheDialogGivesEachPropertyItsOwnColourBack)
{
    ColourFixture f;
    f.edit.setProperties({&f.a, &f.b});
    // Collects four colours: a and b before the dialog's colour changes, then a and b after it.
    QList<QColor> whileOpen;
    vxtest::ModalScript script;
    script.then([&](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tint"));
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << "the program's other windows stay usable";
        // Opening on the first colour painted nothing.
        whileOpen << f.a.value() << f.b.value();
        // Two changes in a row make sure that cancelling goes back to the start and not just to
        // the colour before the last one.
        dialog->setCurrentColor(Qt::green);
        dialog->setCurrentColor(Qt::yellow);
        whileOpen << f.a.value() << f.b.value();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    // The script is set up beforehand because the click returns only after the dialog has closed.
    QTest::mouseClick(f.button, Qt::LeftButton);
    // Red and blue are also what the properties would hold had no dialog opened, so the checks
    // below mean something only if the script ran.
    ASSERT_TRUE(script.ranThrough());
    EXPECT_EQ(whileOpen, (QList<QColor>{Qt::red, Qt::blue, Qt::yellow, Qt::yellow}));
    EXPECT_EQ(f.a.value(), QColor(Qt::red));
    EXPECT_EQ(f.b.value(), QColor(Qt::blue));
    settle(f.edit);
    EXPECT_EQ(f.button->text(), QStringLiteral("multiple values"));
}

// Return accepts the dialog. The green already written to both properties stays, recorded as one
// macro with a change for each of them.
TEST(PropertyColorEdit, AcceptingTheDialogKeepsTheLastColour)
{
    ColourFixture f;
    f.edit.setProperties({&f.a, &f.b});
    vxtest::ModalScript script;
    script.then([](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(Qt::green);
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(f.button, Qt::LeftButton);
    ASSERT_TRUE(script.ranThrough());
    EXPECT_EQ(f.a.value(), QColor(Qt::green));
    EXPECT_EQ(f.b.value(), QColor(Qt::green));
    EXPECT_EQ(undoTexts(f.project.undoStack()),
              QStringList{QStringLiteral("'Tint' change (2x) ['Tint' change | 'Tint' change]")});
    settle(f.edit);
    EXPECT_EQ(f.button->text(), QStringLiteral("#00ff00"));
}

// The editor goes while its dialog is up (the selection it edits went): the dialog goes with it, and the
// colour the user saw last stays, as the steps already taken.
TEST(PropertyColorEdit, TheDialogGoesWithItsEditor)
{
    Window w;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionColor description(QStringLiteral("tint"), QStringLiteral("Tint"), QString());
    PropertyColor a(&project, QStringLiteral("tint"), QColor(Qt::red));
    // Held by pointer, unlike in the fixture, so that the script can destroy the editor in the
    // middle of its own click handling.
    auto edit = std::make_unique<PropertyColorEdit>(&w.widget, &description, &project);
    w.add(*edit);
    edit->setProperties({&a});
    // A QPointer becomes null by itself when the dialog is destroyed, which is how the test sees
    // it go. The script first asserts that it is not null, so a failed cast cannot pass for a
    // deleted dialog.
    QPointer<QColorDialog> dialog;
    vxtest::ModalScript script;
    script.then([&](QWidget* modal) {
        dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_FALSE(dialog.isNull());
        dialog->setCurrentColor(Qt::green);
        edit.reset();
    });
    QTest::mouseClick(qobject_cast<QPushButton*>(edit->widget()), Qt::LeftButton);
    ASSERT_TRUE(script.ranThrough());
    EXPECT_TRUE(dialog.isNull());
    // A modal widget left behind would keep blocking input to other windows.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(a.value(), QColor(Qt::green));
    EXPECT_EQ(undoTexts(project.undoStack()), QStringList{QStringLiteral("'Tint' change")});
}

// The x values agree and the y values differ, so one box shows a number while the other is empty.
// Typing in one box must leave the other coordinate of both points as it was.
TEST(PropertyPointFEdit, EachCoordinateHasItsOwnMixedState)
{
    Window w;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionPointF description(QStringLiteral("origin"), QStringLiteral("Origin"), QString(),
                                          QPointF(-100, -100), QPointF(100, 100), 2);
    PropertyPointF a(&project, QStringLiteral("origin"), QPointF(1, 2));
    PropertyPointF b(&project, QStringLiteral("origin"), QPointF(1, 5));
    PropertyPointFEdit edit(&w.widget, &description, &project);
    w.add(edit);
    EXPECT_FALSE(edit.xSpinBox()->isEnabled());
    EXPECT_EQ(edit.xSpinBox()->text(), QString());
    EXPECT_EQ(edit.xSpinBox()->singleStep(), 1.0);

    edit.setProperties({&a, &b});
    EXPECT_EQ(edit.xSpinBox()->text(), QStringLiteral("1.00"));
    EXPECT_EQ(edit.ySpinBox()->text(), QString());
    EXPECT_TRUE(edit.ySpinBox()->isEnabled());

    edit.xSpinBox()->selectAll();
    // Just x is replaced: (1, 2) becomes (3, 2) and (1, 5) becomes (3, 5), so y stays mixed.
    typeInto(edit.xSpinBox(), QStringLiteral("3"));
    EXPECT_EQ(a.value(), QPointF(3, 2));
    EXPECT_EQ(b.value(), QPointF(3, 5));
    settle(edit);
    EXPECT_EQ(edit.ySpinBox()->text(), QString());

    typeInto(edit.ySpinBox(), QStringLiteral("7"));
    EXPECT_EQ(a.value(), QPointF(3, 7));
    EXPECT_EQ(b.value(), QPointF(3, 7));
    // The edits of x and y stay two separate macros, although their texts are the same.
    EXPECT_EQ(undoTexts(project.undoStack()),
              (QStringList{QStringLiteral("'Origin' change (2x) ['Origin' change | 'Origin' change]"),
                           QStringLiteral("'Origin' change (2x) ['Origin' change | 'Origin' change]")}));
    // The refresh finds the typed number in the box and leaves the user's text alone.
    settle(edit);
    // Reformatting to two decimals would have turned the text into 7.00 under the user's cursor.
    EXPECT_EQ(edit.ySpinBox()->text(), QStringLiteral("7"));

    PropertyDescriptionPointF fine(QStringLiteral("p"), QStringLiteral("P"), QString(), QPointF(0, 0), QPointF(1, 1),
                                   4);
    PropertyPointFEdit fineEdit(&w.widget, &fine, &project);
    // The step depends on the description: 1.0 for the first one, 0.1 for this one with its
    // smaller range and four decimals.
    EXPECT_EQ(fineEdit.xSpinBox()->singleStep(), 0.1);
    EXPECT_EQ(fineEdit.ySpinBox()->singleStep(), 0.1);
}
