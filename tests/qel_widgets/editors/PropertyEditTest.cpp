/*
 * Checks the behaviour the editors share, using one that shows its state as text in a label.
 * setProperties() binds a selection and shows it as unbound, as a common value or as multiple
 * values. A change to a bound property only schedules a refresh, and changes made before it runs
 * share that one refresh. setValue() writes to the bound properties whose value differs and leaves
 * at most one undo step.
 */
#include "EditorTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/widgets/editors/PropertyEditT.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace vx;

using namespace editortest;

namespace {

// Shows the display state it was asked for as text and counts the refreshes.
class RecordingEdit : public PropertyEditT<PropertyInt, int>
{
public:
    RecordingEdit(PropertyDescription* description, GProject* project)
        : PropertyEditT(description, project)
    {
        // Called here and not in the base constructor, where the label does not exist yet and
        // virtual calls would not reach this class.
        setToolTip();
        disableWidget();
    }
    QWidget* widget() override { return &label; }
    void disableWidget() override { label.setText(QStringLiteral("unbound")); }
    void setMultiState() override { label.setText(multipleValuesText()); }
    void displayValue() override { label.setText(QString::number(value())); }
    // Counts the call, then leaves it to the base to pick the display function that fits the bound
    // values.
    void updateWidget() override
    {
        ++refreshes;
        PropertyEditT::updateWidget();
    }

    QLabel label;
    int refreshes = 0;
};

struct Fixture
{
    GProject project{QStringLiteral("doc")};
    PropertyDescriptionInt description{QStringLiteral("count"), QStringLiteral("Count"), QStringLiteral("How many")};
    PropertyInt a{&project, QStringLiteral("count"), 3};
    PropertyInt b{&project, QStringLiteral("count"), 5};
    PropertyInt c{&project, QStringLiteral("count"), 5};
    // Has the same name as the others but holds a double, so only its type can make a selection
    // fail.
    PropertyDouble other{&project, QStringLiteral("count"), 1.0};
    RecordingEdit edit{&description, &project};
};

} // namespace

TEST(PropertyEdit, ThreeDisplayStatesAndTheToolTip)
{
    Fixture f;
    EXPECT_EQ(f.edit.label.text(), QStringLiteral("unbound"));
    EXPECT_EQ(f.edit.label.toolTip(), QStringLiteral("How many"));
    f.edit.setProperties({&f.a});
    EXPECT_EQ(f.edit.label.text(), QStringLiteral("3"));
    f.edit.setProperties({&f.a, &f.b});
    EXPECT_EQ(f.edit.label.text(), QStringLiteral("multiple values"));
    // Two properties with the same value, 5, show that value: what counts is whether they differ,
    // not how many there are.
    f.edit.setProperties({&f.b, &f.c});
    EXPECT_EQ(f.edit.label.text(), QStringLiteral("5"));
    f.edit.setProperties({});
    EXPECT_EQ(f.edit.label.text(), QStringLiteral("unbound"));
}

TEST(PropertyEdit, AWrongTypeOrNullKeepsTheBinding)
{
    Fixture f;
    f.edit.setProperties({&f.a});
    // In the first list a valid property precedes the wrong one, so binding while still checking
    // would already have replaced the old selection.
    for (const QList<Property*>& bad : {QList<Property*>{&f.b, &f.other}, QList<Property*>{nullptr}}) {
        try {
            f.edit.setProperties(bad);
            ADD_FAILURE() << "no type conflict";
        } catch (const ErrorTypeConflict& e) {
            EXPECT_EQ(e.toString(), QStringLiteral("property editor: type conflict in multi-selection'"));
        }
        EXPECT_EQ(f.edit.properties(), QList<Property*>{&f.a});
    }
    // Still observing the first binding only.
    f.b.setValueWithoutUndoAndAnnounceChange(9);
    EXPECT_FALSE(f.edit.refreshPending());
    f.a.setValueWithoutUndoAndAnnounceChange(4);
    settle(f.edit);
    EXPECT_EQ(f.edit.label.text(), QStringLiteral("4"));
}

TEST(PropertyEdit, ChangesRefreshOncePerEventLoopTurn)
{
    Fixture f;
    f.edit.setProperties({&f.a, &f.b});
    const int before = f.edit.refreshes;
    // The values go from 3 and 5 to 5 and 5, then 5 and 7, then 7 and 7. The label must not follow
    // these steps, not even the moment when both are 5.
    f.a.setValue(5, QStringLiteral("x"));
    f.b.setValue(7, QStringLiteral("x"));
    f.a.setValue(7, QStringLiteral("x"));
    // Nothing is rebuilt inside the code that changed the values.
    EXPECT_EQ(f.edit.refreshes, before);
    EXPECT_EQ(f.edit.label.text(), QStringLiteral("multiple values"));
    settle(f.edit);
    EXPECT_EQ(f.edit.refreshes, before + 1);
    EXPECT_EQ(f.edit.label.text(), QStringLiteral("7"));

    // A refresh scheduled for an editor that is gone is dropped with it.
    auto* doomed = new RecordingEdit(&f.description, &f.project);
    doomed->setProperties({&f.a});
    // Leaves a refresh pending for the editor that is deleted next; processEvents() would run it
    // if it outlived the editor.
    f.a.setValue(1, QStringLiteral("x"));
    delete doomed;
    QCoreApplication::processEvents();
    // The property must also have dropped the deleted editor as an observer.
    f.a.setValue(2, QStringLiteral("x"));
}

TEST(PropertyEdit, WritesOneStepOrOneMacroAndNothingForEqualValues)
{
    struct Case
    {
        const char* name;
        int startA, startB, written;
        QStringList texts;
    };
    // Writing 4 over 3 and 5 changes both and makes a macro; over 3 and 4 it changes only the
    // first; over 4 and 4 it leaves the stack empty.
    const QList<Case> cases = {
        {"both differ", 3, 5, 4, {QStringLiteral("'Count' change (2x) ['Count' change | 'Count' change]")}},
        {"one differs", 3, 4, 4, {QStringLiteral("'Count' change")}},
        {"none differs", 4, 4, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The starting values bypass the undo stack, so it holds only what the editor writes.
        f.a.setValueWithoutUndoAndAnnounceChange(c.startA);
        f.b.setValueWithoutUndoAndAnnounceChange(c.startB);
        f.edit.setProperties({&f.a, &f.b});
        f.edit.setValue(c.written);
        EXPECT_EQ(f.a.value(), c.written);
        EXPECT_EQ(f.b.value(), c.written);
        EXPECT_EQ(undoTexts(f.project.undoStack()), c.texts);
        // One undo must restore both values, also from the macro. With nothing written the stack
        // is empty and undo() changes nothing.
        f.project.undoStack()->undo();
        EXPECT_EQ(f.a.value(), c.startA);
        EXPECT_EQ(f.b.value(), c.startB);
    }
}
