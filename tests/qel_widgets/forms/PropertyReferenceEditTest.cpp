/*
 * Tests the editor for references to presets, which pairs a combo box with an embedded form for
 * the preset's members. The combo lists the shared presets followed by an entry for custom
 * settings; choosing one changes the bound references, and the form shows the members of the
 * presets they hold. Shared presets are shown read-only, private ones can be edited. The tests
 * bind references with setProperties, act through choose or key presses, and call settle before
 * reading widgets that have to follow a change.
 */
#include "FormTestSupport.h"

#include "../editors/EditorTestSupport.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/widgets/forms/PropertyReferenceEdit.h"
#include "qel_tools/widgets/forms/PropertyStructEdit.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace vx;

using namespace editortest;
using namespace formtest;

namespace {

// The editor is declared last and so destroyed first, before the window, the references and the
// document it works on. The three references start out with private presets of their own.
struct ReferenceForm
{
    ReferenceForm() { w.add(edit); }

    // Searched anew on each call, below the editor's widget, so the line edit found is the one of
    // the embedded form.
    QLineEdit* widthLine() { return edit.widget()->findChild<QLineEdit*>(QStringLiteral("PropertyIntEdit(width)")); }
    QStringList entries() const
    {
        QStringList texts;
        for (int i = 0; i < edit.presetCombo()->count(); ++i)
            texts << edit.presetCombo()->itemText(i);
        return texts;
    }

    StyleDocument doc;
    PropertyReference a{&doc.project, &doc.line};
    PropertyReference b{&doc.project, &doc.line};
    PropertyReference c{&doc.project, &doc.line};
    Window w;
    PropertyReferenceEdit edit{&w.widget, &doc.line, &doc.project};
};

} // namespace

TEST(PropertyReferenceEdit, ASharedPresetIsShownReadOnly)
{
    ReferenceForm form;
    QComboBox* combo = form.edit.presetCombo();
    EXPECT_EQ(combo->objectName(), QStringLiteral("PropertyReferenceEdit(line)"));
    // The order matters to the other tests, which choose by position: 0 is thin, 1 is thick, 2 is
    // the custom entry.
    EXPECT_EQ(form.entries(),
              (QStringList{QStringLiteral("thin"), QStringLiteral("thick"), QStringLiteral("(custom settings)")}));
    EXPECT_EQ(form.edit.widget()->toolTip(), QStringLiteral("Line style"));
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->currentIndex(), -1);

    form.a.setValueWithoutUndoAndAnnounceChange(form.doc.shared(QStringLiteral("thick")));
    form.b.setValueWithoutUndoAndAnnounceChange(form.doc.shared(QStringLiteral("thick")));
    form.edit.setProperties({&form.a, &form.b});
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(combo->currentText(), QStringLiteral("thick"));
    // The embedded form shows the shared preset's width but is disabled, so a shared preset cannot
    // be changed by accident through one of its references.
    EXPECT_EQ(form.widthLine()->text(), QStringLiteral("5"));
    EXPECT_FALSE(form.edit.presetStructEdit()->widget()->isEnabled());
    // Binding and showing values must not record anything.
    EXPECT_EQ(form.doc.project.undoStack()->count(), 0);
}

// Each reference holds its own preset with its own width, 2 and 3. They share the custom entry in
// the combo, while the width field is mixed and therefore empty.
TEST(PropertyReferenceEdit, PrivatePresetsAreEditedTogether)
{
    ReferenceForm form;
    StyleDocument::widthOf(form.a)->setValueWithoutUndoAndAnnounceChange(2);
    StyleDocument::widthOf(form.b)->setValueWithoutUndoAndAnnounceChange(3);
    form.edit.setProperties({&form.a, &form.b});
    EXPECT_EQ(form.edit.presetCombo()->currentText(), QStringLiteral("(custom settings)"));
    EXPECT_TRUE(form.edit.presetStructEdit()->widget()->isEnabled());
    QLineEdit* width = form.widthLine();
    EXPECT_EQ(width->text(), QString());

    width->setFocus();
    QTest::keyClicks(width, QStringLiteral("7"));
    // One key reaches both private presets, and the two changes form one macro.
    EXPECT_EQ(StyleDocument::widthOf(form.a)->value(), 7);
    EXPECT_EQ(StyleDocument::widthOf(form.b)->value(), 7);
    EXPECT_EQ(undoTexts(form.doc.project.undoStack()),
              QStringList{QStringLiteral("'Width' change (2x) ['Width' change | 'Width' change]")});
}

// One shared and one private preset have no entry in common, so the combo is empty but usable, and
// the width field is disabled because a shared preset is among them.
TEST(PropertyReferenceEdit, SharedAndPrivateTogetherShowNoEntry)
{
    ReferenceForm form;
    form.a.setValueWithoutUndoAndAnnounceChange(form.doc.shared(QStringLiteral("thin")));
    form.edit.setProperties({&form.a, &form.b});
    EXPECT_EQ(form.edit.presetCombo()->currentIndex(), -1);
    EXPECT_TRUE(form.edit.presetCombo()->isEnabled());
    EXPECT_FALSE(form.widthLine()->isEnabled());

    // A shared preset in the selection: the plain change, one macro; picking it again records nothing.
    choose(form.edit.presetCombo(), 1);
    EXPECT_EQ(form.a.value(), form.doc.shared(QStringLiteral("thick")));
    EXPECT_EQ(form.b.value(), form.doc.shared(QStringLiteral("thick")));
    EXPECT_EQ(undoTexts(form.doc.project.undoStack()),
              QStringList{QStringLiteral("'Line' change (2x) ['Line' change | 'Line' change]")});
    settle(form.edit);
    EXPECT_EQ(form.edit.presetCombo()->currentText(), QStringLiteral("thick"));
    choose(form.edit.presetCombo(), 1);
    EXPECT_EQ(form.doc.project.undoStack()->count(), 1);
}

// Custom settings turn a shared preset into a private copy for each reference that held it. A
// reference that already has a private preset is left alone.
TEST(PropertyReferenceEdit, CustomizingIsOneUndoStepWithACopyPerReference)
{
    ReferenceForm form;
    const QSharedPointer<PropertyPreset> thin = form.doc.shared(QStringLiteral("thin"));
    form.a.setValueWithoutUndoAndAnnounceChange(thin);
    form.b.setValueWithoutUndoAndAnnounceChange(thin);
    // Kept to check identity later: c must hold the same preset object, not one with equal values.
    const QSharedPointer<PropertyPreset> own = form.c.value();
    form.edit.setProperties({&form.a, &form.b, &form.c});
    GUndoStack* stack = form.doc.project.undoStack();

    choose(form.edit.presetCombo(), 2);
    // Asserted rather than expected, because the next line takes the first command from the stack.
    ASSERT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->command(0)->text(), QStringLiteral("customize preset"));
    for (const PropertyReference* reference : {&form.a, &form.b}) {
        EXPECT_NE(reference->value(), thin);
        EXPECT_FALSE(reference->value()->isSharedGroup());
        // The copy starts with the values of thin, whose width is 1.
        EXPECT_EQ(StyleDocument::widthOf(*reference)->value(), 1);
    }
    // Two separate copies; with a common one, editing a later would also change b.
    EXPECT_NE(form.a.value(), form.b.value());
    EXPECT_EQ(form.c.value(), own);
    EXPECT_EQ(thin->name()->value(), QStringLiteral("thin"));
    EXPECT_EQ(form.doc.collection->presetNames(), (QStringList{QStringLiteral("thin"), QStringLiteral("thick")}));

    // All private now: the form edits the copies, and customizing again records nothing.
    settle(form.edit);
    EXPECT_EQ(form.edit.presetCombo()->currentText(), QStringLiteral("(custom settings)"));
    EXPECT_TRUE(form.widthLine()->isEnabled());
    choose(form.edit.presetCombo(), 2);
    EXPECT_EQ(stack->count(), 1);

    // A single undo puts the shared preset back into both references, as the customizing was one
    // step.
    stack->undo();
    EXPECT_EQ(form.a.value(), thin);
    EXPECT_EQ(form.b.value(), thin);
    EXPECT_EQ(form.c.value(), own);
}

// Regression: the combo's entries are read once, so a collection that shrank afterwards must not be
// asked for a preset at a position it no longer has.
TEST(PropertyReferenceEdit, AnEntryBeyondAShrunkCollectionFetchesNothing)
{
    ReferenceForm form;
    // This pointer keeps the preset alive for the comparison below, even after the collection has
    // dropped it.
    const QSharedPointer<PropertyPreset> thick = form.doc.shared(QStringLiteral("thick"));
    form.a.setValueWithoutUndoAndAnnounceChange(thick);
    form.doc.collection->remove(QStringLiteral("thick"), QString());
    form.edit.setProperties({&form.a});
    // The preset's name is gone from the collection: no entry to show.
    EXPECT_EQ(form.edit.presetCombo()->currentIndex(), -1);
    // Counted after the removal, so that the comparison covers just the choice made next.
    const int steps = form.doc.project.undoStack()->count();

    // The combo still lists thick at position 1, but the collection has one preset left, at
    // position 0. The reference must keep its value and no step may be recorded.
    choose(form.edit.presetCombo(), 1);
    EXPECT_EQ(form.edit.presetCombo()->itemText(1), QStringLiteral("thick"));
    EXPECT_EQ(form.a.value(), thick);
    EXPECT_EQ(form.doc.project.undoStack()->count(), steps);

    // Position 0 still exists in the collection, so this choice works as usual.
    choose(form.edit.presetCombo(), 0);
    EXPECT_EQ(form.a.value(), form.doc.shared(QStringLiteral("thin")));
}

// The project has no collection for the preset type, so the constructor throws. Nothing half built
// may stay behind in the parent, whether the editor is made directly or as a row of a form.
TEST(PropertyReferenceEdit, NeedsACollectionOfItsType)
{
    QWidget parent;
    GProject project(QStringLiteral("doc"));
    PropertyDescriptionPreset style(QStringLiteral("style"), QString());
    PropertyDescriptionReference line(&style, QStringLiteral("line"), QStringLiteral("Line"), QString());
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
    try {
        PropertyReferenceEdit edit(&parent, &line, &project);
        ADD_FAILURE() << "no error";
    } catch (const ErrorDoesNotExist& error) {
        EXPECT_EQ(error.toString(), QStringLiteral("preset collection of type 'style' does not exist"));
    }
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
    EXPECT_THROW(PropertyStructEdit(&parent, {&line}, &project), ErrorDoesNotExist);
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
}
