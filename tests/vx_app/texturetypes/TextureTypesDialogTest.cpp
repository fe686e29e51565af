// The texture types dialog answered as a user does: rows of the project's types, conflicts per
// material gating OK, Cancel changing nothing and OK writing each changed row as one undo step.
#include "../AppTestSupport.h"
#include "ModalScript.h"

#include "app/texturetypes/TextureTypesDialog.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "qel_tools/widgets/GWrappingTextView.h"
#include "qel_tools/widgets/containers/ElidedLabel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace vx;

using namespace apptest;

namespace {

// The first material of this model has to carry at least three texture types, since the last test
// changes three different rows.
const QString pbr = QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx");
// Used where one material needs at least five texture types, enough for four conflicts at once.
const QString texturedCube = QStringLiteral("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx");

// What the open dialog shows, and its controls.
struct Form
{
    // The widget must be a QDialog with a child named mainWidget and a button box named buttonBox,
    // because both are used without a check. The form is a snapshot: rows added later would not
    // appear in it.
    explicit Form(QWidget* widget)
        : dialog(qobject_cast<QDialog*>(widget))
    {
        comboBoxes = dialog->findChild<QWidget*>(QStringLiteral("mainWidget"))->findChildren<QComboBox*>();
        // Labels and drop-downs are gathered separately and paired only by index, so each row must
        // hold exactly one of both, created in the same row order. An extra label inside
        // mainWidget would shift every lookup after it.
        for (ElidedLabel* label :
             dialog->findChild<QWidget*>(QStringLiteral("mainWidget"))->findChildren<ElidedLabel*>())
            rowNames.append(label->text());
        errorLabel = dialog->findChild<GWrappingTextView*>(QStringLiteral("errorLabel"));
        auto* buttonBox = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ok = buttonBox->button(QDialogButtonBox::Ok);
        cancel = buttonBox->button(QDialogButtonBox::Cancel);
    }
    // An unknown type gives index -1, for which value() returns a null pointer instead of failing;
    // with duplicate names the first row wins.
    QComboBox* row(const QString& originalType) const { return comboBoxes.value(rowNames.indexOf(originalType)); }
    // Replaces the row's text by typing, keystroke by keystroke.
    static void type(QComboBox* comboBox, const QString& text)
    {
        // Needs an editable drop-down, as lineEdit() is null otherwise. The dialog sees each state
        // on the way: typing "Custom" passes through the old text, an empty field, "C", "Cu" and
        // so on, so only the state after the last key should be checked.
        QTest::keyClick(comboBox->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(comboBox->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(comboBox->lineEdit(), text);
    }

    QDialog* dialog;
    QList<QComboBox*> comboBoxes;
    QStringList rowNames;
    GWrappingTextView* errorLabel;
    QPushButton* ok;
    QPushButton* cancel;
};

class TextureTypesDialogTest : public ::testing::Test
{
protected:
    // Returns the first material of the added model, or null if the model could not be added or
    // has no material. The EXPECT does not end the test, so callers that use the material assert
    // it themselves. Loading the same path again is meant to add a second copy.
    Material* load(const QString& relative)
    {
        GraphicsModelFile* file = vxtest::addModel(*project, vxtest::fixturePath(relative));
        EXPECT_TRUE(file) << relative.toStdString();
        return file ? file->scene()->allMaterials().value(0) : nullptr;
    }
    // Keeps the order of the project's types, so comparing two snapshots also notices a
    // reordering.
    QStringList mappedNames() const
    {
        QStringList names;
        for (int i = 0; i < project->textureTypes()->count(); ++i)
            names.append(project->textureTypes()->at(i)->mappedTypeName());
        return names;
    }
    // Opens the dialog over the window and lets the step act in it; false when no dialog was seen.
    bool run(const std::function<void(Form&)>& step)
    {
        window.show();
        // The step is registered before the dialog opens and must close the dialog itself, by OK,
        // Cancel or Escape. A failed ASSERT inside a step leaves only the step's lambda; the
        // dialog then stays open, the wait below runs into its timeout of five seconds and run()
        // returns false.
        vxtest::ModalScript script;
        script.then([&](QWidget* widget) {
            Form form(widget);
            step(form);
        });
        TextureTypesDialog dialog(&window, project);
        dialog.openDialog();
        // Answered through its signal: the answer has been taken once the dialog has closed.
        return QTest::qWaitFor([&] { return script.answered() == 1 && !dialog.isVisible(); });
    }

    QSharedPointer<Project> project = QSharedPointer<Project>::create();
    QWidget window;
};

TEST_F(TextureTypesDialogTest, ShowsProjectTypesAsSheetAndUnchangedOkRecordsNothing)
{
    load(pbr);
    // Counted after loading, so that anything the loading records is not taken for a step of the
    // dialog.
    const int steps = project->undoStack()->count();
    ASSERT_TRUE(run([&](Form& form) {
        EXPECT_EQ(form.dialog->windowTitle(), QStringLiteral("Configure texture types"));
        EXPECT_EQ(form.dialog->parentWidget(), &window);
        EXPECT_EQ(form.dialog->windowModality(), Qt::WindowModal);
        ASSERT_EQ(form.comboBoxes.size(), project->textureTypes()->count());
        for (int i = 0; i < form.comboBoxes.size(); ++i) {
            EXPECT_EQ(form.rowNames[i], project->textureTypes()->at(i)->originalTypeName());
            EXPECT_EQ(form.comboBoxes[i]->currentText(), project->textureTypes()->at(i)->mappedTypeName());
            EXPECT_TRUE(form.comboBoxes[i]->isEditable());
        }
        // Each known type is one entry of the drop-down, whichever row it belongs to.
        EXPECT_EQ(form.comboBoxes[0]->count(), project->textureTypes()->allTypes().size());
        EXPECT_TRUE(form.errorLabel->text().isEmpty());
        EXPECT_TRUE(form.ok->isEnabled());
        QTest::mouseClick(form.ok, Qt::LeftButton);
    }));
    EXPECT_EQ(project->undoStack()->count(), steps);
}

// A type Ok saves without a change is the type it was, byte for byte, however long: a drop-down's field
// holds at most 32,767 characters of it as shown (a name of right-to-left overrides shows each as twelve).
// Nothing is recorded and the project stays unchanged.
TEST_F(TextureTypesDialogTest, TypesLeftAsTheyWereAreSavedAsTheyWereHoweverLong)
{
    Material* material = load(pbr);
    ASSERT_TRUE(material);
    const QStringList types = material->origTextureTypes();
    ASSERT_GE(types.size(), 2);
    // Both names outgrow the field in different ways: the first has 40,001 characters, above
    // 32,767 by itself; the second has only 3,001, but shown at twelve characters each they take
    // 36,012. Reading the field back would therefore cut or alter either one.
    project->textureTypes()->getOrCreate(types[0])->setMappedTypeName(QString(40001, QLatin1Char('T')));
    project->textureTypes()->getOrCreate(types[1])->setMappedTypeName(QString(3001, QChar(0x202E)));
    const QStringList before = mappedNames();
    const int steps = project->undoStack()->count();
    // Set after the two names are in place, so that the stack is clean only if the dialog pushes
    // nothing.
    project->undoStack()->setClean();
    ASSERT_TRUE(run([&](Form& form) {
        EXPECT_TRUE(form.errorLabel->text().isEmpty()) << form.errorLabel->text().left(200).toStdString();
        // A name of 40,001 characters must not stretch the dialog beyond a common screen width.
        EXPECT_LE(form.dialog->minimumSizeHint().width(), 1280);
        QTest::mouseClick(form.ok, Qt::LeftButton);
    }));
    EXPECT_EQ(mappedNames(), before);
    EXPECT_EQ(project->undoStack()->count(), steps);
    EXPECT_TRUE(project->undoStack()->isClean());
}

TEST_F(TextureTypesDialogTest, EmptyProjectShowsNoRowsAndAllowsOk)
{
    ASSERT_TRUE(run([](Form& form) {
        EXPECT_TRUE(form.comboBoxes.isEmpty());
        EXPECT_TRUE(form.errorLabel->text().isEmpty());
        EXPECT_TRUE(form.ok->isEnabled());
        QTest::mouseClick(form.ok, Qt::LeftButton);
    }));
}

TEST_F(TextureTypesDialogTest, ConflictDisablesOkUntilResolvedAndCancelKeepsMappings)
{
    Material* material = load(pbr);
    ASSERT_TRUE(material);
    const QStringList types = material->origTextureTypes();
    ASSERT_GE(types.size(), 2);
    const QStringList before = mappedNames();
    const int steps = project->undoStack()->count();

    ASSERT_TRUE(run([&](Form& form) {
        QComboBox* first = form.row(types[0]);
        QComboBox* second = form.row(types[1]);
        ASSERT_TRUE(first && second);
        const QString output = first->currentText();
        // Both rows now give the same output type, which is the conflict within one material.
        Form::type(second, output);
        EXPECT_EQ(
            form.errorLabel->text(),
            QStringLiteral("Material %1 defines textures for %2 and %3, they cannot be mapped to same output type %4")
                .arg(material->name(), types[1], types[0], output));
        EXPECT_FALSE(form.ok->isEnabled());
        // A disabled button ignores the click, so the dialog must still be open afterwards.
        QTest::mouseClick(form.ok, Qt::LeftButton);
        EXPECT_TRUE(form.dialog->isVisible());

        Form::type(second, QStringLiteral("Custom"));
        EXPECT_TRUE(form.errorLabel->text().isEmpty());
        EXPECT_TRUE(form.ok->isEnabled());
        // Cancelled while the row holds a valid change that OK would accept, so the checks below
        // show that typing alone writes nothing to the project.
        QTest::mouseClick(form.cancel, Qt::LeftButton);
    }));
    EXPECT_EQ(mappedNames(), before);
    EXPECT_EQ(project->undoStack()->count(), steps);
}

TEST_F(TextureTypesDialogTest, SameTypesInTwoMaterialsConflictSeparately)
{
    // The same model twice: its material's types conflict once in each copy, and one output type
    // used by the two copies' materials is no conflict.
    Material* material = load(pbr);
    ASSERT_TRUE(material && load(pbr));
    const QStringList types = material->origTextureTypes();
    // Never opened: the conflict check is called directly with a proposal that maps original types
    // to output types.
    TextureTypesDialog dialog(nullptr, project);
    QHash<QString, QString> proposal;
    for (const QString& type : types)
        proposal.insert(type, type);
    // Each type maps to itself, so both copies use the same output types, yet no material uses one
    // twice.
    EXPECT_TRUE(dialog.mappingConflicts(proposal).isEmpty());
    proposal.insert(types[1], types[0]);
    const QString message =
        QStringLiteral("Material %1 defines textures for %2 and %3, they cannot be mapped to same output type %4")
            .arg(material->name(), types[1], types[0], types[0]);
    // The copies share their material name, so the two messages are equal; they must not be merged
    // into one.
    EXPECT_EQ(dialog.mappingConflicts(proposal), (QStringList{message, message}));
    // Types without an output type meet on the empty one.
    proposal.remove(types[0]);
    proposal.remove(types[1]);
    EXPECT_EQ(dialog.mappingConflicts(proposal).size(), 2);
}

TEST_F(TextureTypesDialogTest, ManyConflictsShowThreeAndCountTheRest)
{
    Material* material = load(texturedCube);
    ASSERT_TRUE(material);
    // When all n types of a material go to one output, the first is free and each further one
    // conflicts, giving n - 1. At least four are needed for the closing line to appear: with five
    // types it would read "and 1 other errors...".
    const int conflicts = int(material->origTextureTypes().size()) - 1;
    ASSERT_GE(conflicts, 4);
    ASSERT_TRUE(run([&](Form& form) {
        for (const QString& type : material->origTextureTypes())
            Form::type(form.row(type), QStringLiteral("Albedo"));
        // Messages are separated by a blank line, so three conflicts and the closing line make
        // four parts.
        const QStringList shown = form.errorLabel->text().split(QStringLiteral("\n\n"));
        ASSERT_EQ(shown.size(), 4);
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Material %1 defines textures for").arg(material->name())));
        EXPECT_EQ(shown[3], QStringLiteral("and %1 other errors...").arg(conflicts - 3));
        EXPECT_FALSE(form.ok->isEnabled());
        // OK is disabled here, so Escape closes the dialog, which run() waits for.
        QTest::keyClick(form.dialog, Qt::Key_Escape);
    }));
}

TEST_F(TextureTypesDialogTest, AcceptedChangesAreOneUndoStepEach)
{
    Material* material = load(pbr);
    ASSERT_TRUE(material);
    const QStringList types = material->origTextureTypes();
    const int steps = project->undoStack()->count();
    project->undoStack()->setClean();

    ASSERT_TRUE(run([&](Form& form) {
        Form::type(form.row(types[0]), QStringLiteral("MyAlbedo"));
        QTest::mouseClick(form.ok, Qt::LeftButton);
    }));
    ASSERT_EQ(project->undoStack()->count(), steps + 1);
    // Indices on the stack start at zero: with `steps` commands before, the new one sits at index
    // `steps`.
    EXPECT_EQ(project->undoStack()->text(steps), QStringLiteral("change texture type"));
    EXPECT_FALSE(project->undoStack()->isClean());
    EXPECT_TRUE(project->textureTypes()->allTypes().contains(QStringLiteral("MyAlbedo")));
    project->undoStack()->undo();
    EXPECT_TRUE(project->undoStack()->isClean());
    // Needed for the count at the end: a push onto a stack with an undone command deletes that
    // command, and the total would be steps + 2.
    project->undoStack()->redo();

    // Two other rows changed: two steps, no macro.
    ASSERT_GE(types.size(), 3);
    ASSERT_TRUE(run([&](Form& form) {
        Form::type(form.row(types[1]), QStringLiteral("B2"));
        Form::type(form.row(types[2]), QStringLiteral("C2"));
        QTest::mouseClick(form.ok, Qt::LeftButton);
    }));
    // One step from the first round and two from the second. A macro around the second round would
    // count as a single command and give steps + 2.
    EXPECT_EQ(project->undoStack()->count(), steps + 3);
}

} // namespace
