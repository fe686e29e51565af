/*
 * Checks the text, check box, enum and vector editors: what each shows for no value, a common
 * value or differing values, and which undo steps the user's input leaves. setProperties() binds a
 * selection and updates the widget at once. Input is written to the bound properties immediately,
 * but the refresh that follows a value change is deferred to the event loop, so the tests call
 * settle() before they check the refreshed widget. The vector editor only displays its value and
 * ignores input.
 */
#include "EditorTestSupport.h"

#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/widgets/editors/PropertyBoolEdit.h"
#include "qel_tools/widgets/editors/PropertyEnumEdit.h"
#include "qel_tools/widgets/editors/PropertyStringEdit.h"
#include "qel_tools/widgets/editors/PropertyVector3DEdit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace vx;

using namespace editortest;

TEST(PropertyStringEdit, MixedTextsTakeOneTypedCharacterInOneStep)
{
    Window w;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionString description(QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("A name"));
    PropertyString a(&project, QStringLiteral("name"), QStringLiteral("left"));
    PropertyString b(&project, QStringLiteral("name"), QStringLiteral("right"));
    PropertyStringEdit edit(&w.widget, &description, &project);
    w.add(edit);
    auto* line = w.widget.findChild<QLineEdit*>(QStringLiteral("PropertyStringEdit(name)"));
    ASSERT_NE(line, nullptr);
    // Nothing is bound yet, and an editor without properties stays disabled.
    EXPECT_FALSE(line->isEnabled());
    EXPECT_EQ(line->toolTip(), QStringLiteral("A name"));

    edit.setProperties({&a, &b});
    EXPECT_TRUE(line->isEnabled());
    // Differing texts leave the field empty and only the placeholder tells of them, so a typed
    // character starts a new text rather than extending "left" or "right".
    EXPECT_EQ(line->text(), QString());
    EXPECT_EQ(line->placeholderText(), QStringLiteral("multiple values"));
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("q"));
    EXPECT_EQ(a.value(), QStringLiteral("q"));
    EXPECT_EQ(b.value(), QStringLiteral("q"));
    // Both values differ from "q", so each gets its own change, and a macro holds the two together
    // as a single undo step.
    EXPECT_EQ(undoTexts(project.undoStack()),
              QStringList{QStringLiteral("'Name' change (2x) ['Name' change | 'Name' change]")});
    settle(edit);
    EXPECT_EQ(line->text(), QStringLiteral("q"));
    EXPECT_EQ(line->placeholderText(), QString());

    edit.setProperties({});
    EXPECT_FALSE(line->isEnabled());
    EXPECT_EQ(line->text(), QString());
}

TEST(PropertyStringEdit, TypingKeepsTheCursorAndMergesIntoOneStep)
{
    Window w;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionString description(QStringLiteral("name"), QStringLiteral("Name"), QString());
    PropertyString a(&project, QStringLiteral("name"), QStringLiteral("hello"));
    PropertyStringEdit edit(&w.widget, &description, &project);
    w.add(edit);
    edit.setProperties({&a});
    auto* line = qobject_cast<QLineEdit*>(edit.widget());
    line->setFocus();
    // The cursor stands between "he" and "llo". Typing x gives "hexllo" with the cursor at 3, and
    // y gives "hexyllo" with the cursor at 4.
    line->setCursorPosition(2);
    QTest::keyClick(line, Qt::Key_X);
    // Lets a refresh run between the two keys. QLineEdit::setText() moves the cursor to the end,
    // so a refresh that set the text anew without care would make the y land after "hexllo".
    settle(edit);
    QTest::keyClick(line, Qt::Key_Y);
    settle(edit);
    EXPECT_EQ(a.value(), QStringLiteral("hexyllo"));
    EXPECT_EQ(line->text(), a.value());
    EXPECT_EQ(line->cursorPosition(), 4);
    EXPECT_EQ(undoTexts(project.undoStack()), QStringList{QStringLiteral("'Name' change")});
    // The two keystrokes were merged, so one undo goes back past both of them to "hello".
    project.undoStack()->undo();
    settle(edit);
    EXPECT_EQ(line->text(), QStringLiteral("hello"));
}

TEST(PropertyStringEdit, AWidgetDestroyedFirstIsLeftAlone)
{
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionString description(QStringLiteral("name"), QStringLiteral("Name"), QString());
    PropertyString a(&project, QStringLiteral("name"), QStringLiteral("x"));
    auto* parent = new QWidget;
    PropertyStringEdit edit(parent, &description, &project);
    edit.setProperties({&a});
    // Deletes the line edit along with its parent while the editor lives on, still bound to the
    // property. From here on widget() has to be null, and neither a value change nor unbinding may
    // touch the deleted widget.
    delete parent;
    EXPECT_EQ(edit.widget(), nullptr);
    // The second argument is the text of the undo step, not the previous value.
    a.setValue(QStringLiteral("y"), QStringLiteral("x"));
    settle(edit);
    edit.setProperties({});
}

TEST(PropertyBoolEdit, PartialStateAndAClickMakesEveryValueTrue)
{
    Window w;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionBool description(QStringLiteral("flag"), QStringLiteral("Flag"), QString());
    PropertyBool a(&project, QStringLiteral("flag"), true);
    PropertyBool b(&project, QStringLiteral("flag"), false);
    PropertyBoolEdit edit(&w.widget, &description, &project);
    w.add(edit);
    auto* box = w.widget.findChild<QCheckBox*>(QStringLiteral("PropertyBoolEdit(flag)"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_EQ(box->checkState(), Qt::Unchecked);

    edit.setProperties({&a, &b});
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    EXPECT_TRUE(box->isEnabled());
    // In a tristate box the state after partially checked is checked, so the click writes true to
    // both.
    clickCheckBox(box);
    EXPECT_TRUE(a.value());
    EXPECT_TRUE(b.value());
    // The first property was already true, so only the second is written, and a single change
    // needs no macro.
    EXPECT_EQ(undoTexts(project.undoStack()), QStringList{QStringLiteral("'Flag' change")});
    settle(edit);
    EXPECT_EQ(box->checkState(), Qt::Checked);
    // With tristate left on, a later click could stop at partially checked, which stands for no
    // value that can be written.
    EXPECT_FALSE(box->isTristate());

    clickCheckBox(box);
    EXPECT_FALSE(a.value());
    EXPECT_FALSE(b.value());
    // Both were true this time, so both change and the step is a macro of two.
    EXPECT_EQ(undoTexts(project.undoStack()).constLast(),
              QStringLiteral("'Flag' change (2x) ['Flag' change | 'Flag' change]"));
}

namespace {
// A base class, so that all four elements are in the description before the properties and the
// editor of EnumFixture are constructed with it.
struct Formats
{
    Formats()
    {
        description.addValue(QStringLiteral("JPEG"), QStringLiteral("jpeg"));
        description.addValue(QStringLiteral("TIFF"), QStringLiteral("tiff"));
        description.addValue(QStringLiteral("TGA"), QStringLiteral("tga"));
    }
    // PNG is the element a new PropertyEnum starts with. It takes row 0, and the added values
    // follow as JPEG 1, TIFF 2 and TGA 3.
    PropertyDescriptionEnum description{QStringLiteral("format"), QStringLiteral("Format"), QString(),
                                        PropertyEnumElement(QStringLiteral("PNG"), QStringLiteral("png"))};
};

// Members are constructed in the order of their declaration and destroyed in reverse, so the
// window, the project and the properties exist before the editor and outlast it.
struct EnumFixture : Formats
{
    EnumFixture()
    {
        w.add(edit);
        combo = qobject_cast<QComboBox*>(edit.widget());
    }
    Window w;
    GProject project{QStringLiteral("doc")};
    PropertyEnum a{&project, QStringLiteral("format"), &description};
    PropertyEnum b{&project, QStringLiteral("format"), &description};
    PropertyEnumEdit edit{&w.widget, &description, &project};
    QComboBox* combo = nullptr;
};

} // namespace

TEST(PropertyEnumEdit, ChoosingOverDifferingElements)
{
    struct Case
    {
        const char* name;
        // The element given to the second property; the first one stays at png.
        const char* second;
        QStringList texts;
    };
    // Each case ends by choosing tga. From png and jpeg both properties change, which makes a
    // macro of two; from png and tga only the first changes, which makes a plain step.
    const Case cases[] = {
        {"both differ", "jpeg", {QStringLiteral("'Format' change (2x) ['Format' change | 'Format' change]")}},
        {"one differs", "tga", {QStringLiteral("'Format' change")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so the undo stack starts empty.
        EnumFixture f;
        EXPECT_EQ(f.combo->objectName(), QStringLiteral("PropertyEnumEdit(format)"));
        EXPECT_FALSE(f.combo->isEnabled());
        EXPECT_EQ(f.combo->currentIndex(), -1);
        // Bypasses the undo stack, so that it later holds nothing but the step made by the choice.
        f.b.setValueWithoutUndoAndAnnounceChange(f.description.elementByName(QLatin1String(c.second)));
        f.edit.setProperties({&f.a, &f.b});
        EXPECT_TRUE(f.combo->isEnabled());
        // Index -1 selects no row, so the box shows neither of the two differing elements.
        EXPECT_EQ(f.combo->currentIndex(), -1);
        EXPECT_EQ(f.combo->currentText(), QString());
        choose(f.combo, 3);
        EXPECT_EQ(f.a.value().elementName(), QStringLiteral("tga"));
        EXPECT_EQ(f.b.value().elementName(), QStringLiteral("tga"));
        EXPECT_EQ(undoTexts(f.project.undoStack()), c.texts);
        settle(f.edit);
        EXPECT_EQ(f.combo->currentText(), QStringLiteral("TGA"));
    }
}

TEST(PropertyEnumEdit, TheWheelAndTheSameRowChangeNothing)
{
    EnumFixture f;
    f.edit.setProperties({&f.a});
    EXPECT_EQ(f.combo->currentText(), QStringLiteral("PNG"));
    choose(f.combo, 2);
    EXPECT_EQ(f.a.value().elementName(), QStringLiteral("tiff"));
    settle(f.edit);
    const int steps = f.project.undoStack()->count();
    // Attached after settle(), so index changes from the first choice and its refresh are not
    // counted.
    QSignalSpy changes(f.combo, &QComboBox::currentIndexChanged);
    choose(f.combo, 2);
    // Row 2 has a neighbour on either side, so a box that took the wheel would move in both
    // directions.
    for (int delta : {-120, 120}) {
        QWheelEvent wheel(QPointF(5, 5), f.combo->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.combo, &wheel);
    }
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(f.combo->currentText(), QStringLiteral("TIFF"));
    EXPECT_EQ(f.project.undoStack()->count(), steps);
}

TEST(PropertyVector3DEdit, ShowsTheVectorAsText)
{
    Window w;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionVector3D description(QStringLiteral("axis"), QStringLiteral("Axis"), QString());
    PropertyVector3D a(&project, QStringLiteral("axis"), QVector3D(1, 2.5f, 0));
    // Numbers are shown with up to six significant digits: 1234567 becomes 1.23457e+06, and 0.1f
    // stays 0.1 without its float rounding error.
    PropertyVector3D b(&project, QStringLiteral("axis"), QVector3D(0.1f, -3, 1234567));
    PropertyVector3DEdit edit(&w.widget, &description, &project);
    w.add(edit);
    auto* label = qobject_cast<QLabel*>(edit.widget());
    EXPECT_EQ(label->text(), QString());
    edit.setProperties({&a});
    EXPECT_EQ(label->text(), QStringLiteral("(1, 2.5, 0)"));
    edit.setProperties({&b});
    EXPECT_EQ(label->text(), QStringLiteral("(0.1, -3, 1.23457e+06)"));
    edit.setProperties({&a, &b});
    EXPECT_EQ(label->text(), QStringLiteral("multiple values"));
    // A click and a key on the label must change neither the value nor the undo stack.
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::keyClicks(label, QStringLiteral("7"));
    EXPECT_EQ(a.value(), QVector3D(1, 2.5f, 0));
    EXPECT_EQ(project.undoStack()->count(), 0);
    edit.setProperties({});
    EXPECT_EQ(label->text(), QString());
}
