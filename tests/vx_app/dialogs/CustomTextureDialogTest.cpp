/*
 * Plays a user through adding, configuring and removing a material's custom texture, and compares
 * the form shown with the records, the material and the undo stack afterwards. useModel has to
 * come first, since it sets the file, material and image folder that the other helpers read;
 * attach then builds a texture without leaving an undo step. A script step made by lookAt copies
 * the form into a SeenForm and only then lets the test's answer act on it. Because the dialog
 * answers by signal, tests call waitUntilAnswered before checking results.
 */
#include "TextureDialogFixture.h"

#include "app/dialogs/CustomTextureDialog.h"
#include "model/project/CustomTexture.h"
#include "model/project/CustomTextureAdapter.h"
#include "model/project/TextureTypeMapping.h"
#include "model/scene/Texture.h"
#include "qel_tools/widgets/paths/GFileNameEdit.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

using namespace vx;

using namespace vxtest;

namespace {

// What the dialog showed when it opened.
struct SeenForm
{
    // Copied out while the dialog is open, since the widgets change or hide once it has been
    // answered.
    QString title;
    QString fileName;
    QString type;
    // Both type lists keep the order of the drop-down rows, so comparing them with a model list
    // checks the order too.
    QStringList enabledTypes;
    QStringList disabledTypes;
    bool uvSetShown = false;
    QStringList uvSets;
    QString uvSet;
    bool removeShown = false;
};

// The texture exists as two objects: a CustomTexture record held by the project, and a
// CustomTextureAdapter that puts it among the material's textures. Tests check both sides, because
// a change has to reach the two of them.
class CustomTextureDialogTest : public TextureDialogFixture
{
protected:
    void useModel(const QString& path, bool isFixture = true)
    {
        file = load(path, isFixture);
        ASSERT_TRUE(file);
        // value(0) yields null for an empty list where at(0) would be out of range, so a model
        // without materials fails in the assertion below.
        material = file->scene()->allMaterials().value(0);
        ASSERT_TRUE(material);
        // Only a path is built here; whether the folder or an image in it exists is not checked.
        folder = QFileInfo(file->filename(false)).absolutePath() + QStringLiteral("/textures");
    }

    // A custom texture of the material, made as loading a project makes it (no undo step).
    CustomTextureAdapter* attach(const QString& type, const QString& image)
    {
        // The record gets its image and joins the project before the adapter wraps it, and the
        // adapter is filed in the material under the same type the record carries. Looking the
        // texture up by type relies on those two agreeing.
        auto* record = new CustomTexture(&project, material, type);
        record->setFileName(image);
        project.customTextures()->add(record, QString());
        auto* adapter = new CustomTextureAdapter(material->scene(), record);
        material->addTexture(adapter, type);
        // Gives the texture the first UV set in use, the same default the adding test expects; it
        // becomes an empty string when there is none.
        record->setUvSet(collectUvSets().value(0));
        // Clearing also returns the stack to its clean state, so tests can check isClean() right
        // after an unchanged Ok.
        project.undoStack()->clear();
        return adapter;
    }

    // Builds a script step that records the form and then calls answer. The order matters because
    // answer usually closes the dialog, after which visibility checks would report false. The step
    // keeps the bare pointer, so the SeenForm must outlive the script. Type and UV set names are
    // appended, so a SeenForm used for two looks holds the rows of both.
    static ModalScript::Step lookAt(SeenForm* seen, std::function<void(QDialog*)> answer)
    {
        return [seen, answer](QWidget* widget) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Configure custom texture"));
            seen->title = dialog->findChild<QLabel*>(QStringLiteral("title"))->text();
            seen->fileName = fileNameEdit(dialog)->text();
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("textureType"));
            seen->type = types->currentText();
            // Types that cannot be chosen stay in the list as disabled items, and that flag is
            // reached through the item model, not through the combo box.
            auto* model = qobject_cast<QStandardItemModel*>(types->model());
            for (int row = 0; row < model->rowCount(); ++row)
                (model->item(row)->isEnabled() ? seen->enabledTypes : seen->disabledTypes)
                    .append(model->item(row)->text());
            auto* uvSets = dialog->findChild<QComboBox*>(QStringLiteral("uvSet"));
            // The label and the drop-down must appear together; if just one of them is visible
            // this counts as not shown.
            seen->uvSetShown = uvSets->isVisible()
                               && dialog->findChild<QLabel*>(QStringLiteral("uvSetLabel"))->isVisible();
            for (int row = 0; row < uvSets->count(); ++row)
                seen->uvSets.append(uvSets->itemText(row));
            seen->uvSet = uvSets->currentText();
            seen->removeShown = button(dialog, "removeTexture")->isVisible();
            answer(dialog);
        };
    }
    // The text field of the file name row (beside its folder button).
    static QLineEdit* fileNameEdit(QDialog* dialog)
    {
        // The named widget is a composite, so the search goes one level further to the line edit
        // inside it.
        return dialog->findChild<QWidget*>(QStringLiteral("fileName"))->findChild<QLineEdit*>();
    }
    static QPushButton* button(QDialog* dialog, const char* name)
    {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // The dialog answers through its signal: waits until the script has answered every dialog and this
    // one has closed.
    static void waitUntilAnswered(const ModalScript& script, const QDialog& dialog)
    {
        // Both conditions are needed: the last step may have been counted while the dialog is
        // still closing, and the dialog is also invisible before it opens. qWaitFor keeps events
        // running, which the signal needs, and gives up after its timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return script.answered() == script.steps() && !dialog.isVisible(); }));
    }
    // The buttons go by their form names: pushButton_3 accepts, while the cancel test clicks
    // pushButton.
    static void clickOk(QDialog* dialog) { QTest::mouseClick(button(dialog, "pushButton_3"), Qt::LeftButton); }
    // Chooses a type as a user does: focus the drop-down and type its name.
    static void chooseType(QDialog* dialog, const QString& type)
    {
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("textureType"));
        box->setFocus();
        // Typing uses the drop-down's keyboard search, which needs the focus set above. The check
        // afterwards catches a name that is missing or cannot be selected.
        QTest::keyClicks(box, type);
        EXPECT_EQ(box->currentText(), type);
    }

    QStringList collectUvSets()
    {
        // This dialog is created just to ask for the UV sets and is not shown. It reads file, so
        // useModel must have run.
        CustomTextureDialog dialog(nullptr);
        return dialog.collectAllUsedUVSets(file);
    }

    CustomTexture* onlyRecord() const
    {
        // Null stands for no record as well as for several, so one assertion on the result covers
        // both.
        return project.customTextures()->count() == 1 ? project.customTextures()->at(0) : nullptr;
    }

    GraphicsModelFile* file = nullptr;
    Material* material = nullptr;
    QString folder;
};

TEST_F(CustomTextureDialogTest, AddingAskForAnImageThenCreatesTheTextureInOneStep)
{
    useModel(QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"));
    // Captured before the dialog runs, because the material's own list contains Emissive
    // afterwards.
    const QStringList taken = material->textureTypes();
    ASSERT_FALSE(taken.contains(QStringLiteral("Emissive")));
    const QString image = folder + QStringLiteral("/monkey_roughness.png");

    CustomTextureDialog dialog(&window);
    SeenFileDialog chooser;
    SeenForm seen;
    ModalScript script;
    // The steps are answered in the order queued: the file chooser comes up first, and the form
    // follows once an image has been picked.
    script.then(typeIntoFileDialog(image, &chooser)).then(lookAt(&seen, [](QDialog* dialog) {
        chooseType(dialog, QStringLiteral("Emissive"));
        clickOk(dialog);
    }));
    dialog.addTexture(material);
    waitUntilAnswered(script, dialog);

    EXPECT_EQ(script.answered(), 2);
    EXPECT_EQ(chooser.caption, QStringLiteral("Select texture"));
    EXPECT_EQ(chooser.directory, QFileInfo(file->filename(false)).absolutePath()) << "nothing remembered yet";
    EXPECT_EQ(seen.title, QStringLiteral("<b>Add texture</b>"));
    auto* fileRow = dialog.findChild<GFileNameEdit*>(QStringLiteral("fileName"));
    EXPECT_EQ(fileRow->mode(), GFileNameEdit::Open);
    EXPECT_EQ(fileRow->defaultDirectory(), chooser.directory) << "its folder button opens where the chooser did";
    EXPECT_EQ(seen.fileName, image);
    EXPECT_FALSE(seen.removeShown);
    EXPECT_EQ(seen.disabledTypes, taken) << "the types the material fills are not offered";
    EXPECT_EQ(seen.type, seen.enabledTypes.value(0)) << "the first free type is proposed";
    EXPECT_FALSE(seen.uvSetShown) << "one UV set needs no choice";

    CustomTexture* record = onlyRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->textureType(), QStringLiteral("Emissive"));
    EXPECT_EQ(record->fileName(false), image);
    EXPECT_EQ(record->uvSet(), seen.uvSets.value(0));
    EXPECT_EQ(record->materialName(), material->name());
    // The cast separates a custom texture from one that came with the model, for which it would
    // give null.
    auto* adapter = dynamic_cast<CustomTextureAdapter*>(material->textureByOrigType(QStringLiteral("Emissive")));
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->customTexture(), record);
    // The record, its type, image and UV set arrive together, so a single undo takes back the
    // whole addition.
    EXPECT_EQ(steps(), 1);
    // The folder of the chosen image is stored, not the model folder in which the chooser opened.
    EXPECT_EQ(remembered(), folder);
}

TEST_F(CustomTextureDialogTest, ConfiguringOffersTheOwnTypeAndChangesEachValueInOneStep)
{
    useModel(QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"));
    // Read before attach adds Emissive, so it holds just the types the model itself fills.
    const QStringList modelTypes = material->textureTypes();
    CustomTextureAdapter* texture = attach(QStringLiteral("Emissive"), folder + QStringLiteral("/monkey_normal.png"));
    CustomTexture* record = texture->customTexture();
    // One dialog object serves the three rounds below, so it has to refill its form from the
    // texture at each call.
    CustomTextureDialog dialog(&window);

    // Unchanged Ok: nothing recorded, the material keeps its texture where it was.
    SeenForm seen;
    {
        // Each round has a script of its own, destroyed with the block before the next one is set
        // up.
        ModalScript script;
        script.then(lookAt(&seen, clickOk));
        dialog.configureTexture(texture);
        waitUntilAnswered(script, dialog);
    }
    EXPECT_EQ(seen.title, QStringLiteral("Configure texture"));
    EXPECT_TRUE(seen.removeShown);
    EXPECT_EQ(seen.fileName, folder + QStringLiteral("/monkey_normal.png"));
    EXPECT_EQ(seen.type, QStringLiteral("Emissive"));
    EXPECT_TRUE(seen.enabledTypes.contains(QStringLiteral("Emissive")));
    EXPECT_EQ(seen.disabledTypes, modelTypes);
    // No type is lost or listed twice: the two groups together are as long as the project's list.
    // The sum works here because seen has been filled just once so far.
    EXPECT_EQ(seen.enabledTypes.size() + seen.disabledTypes.size(), project.textureTypes()->allTypes().size());
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(project.undoStack()->isClean());
    // Compares pointers: the material must still hold the very adapter that was attached, not an
    // equal replacement.
    EXPECT_EQ(material->textureByOrigType(QStringLiteral("Emissive")), texture);

    // A new type moves the same texture object and is one step.
    {
        ModalScript script;
        script.then(lookAt(&seen, [](QDialog* dialog) {
            chooseType(dialog, QStringLiteral("Metallic"));
            clickOk(dialog);
        }));
        dialog.configureTexture(texture);
        waitUntilAnswered(script, dialog);
    }
    EXPECT_EQ(record->textureType(), QStringLiteral("Metallic"));
    // Still the same adapter, now found under the new type and no longer under the old one, so
    // pointers held elsewhere stay usable.
    EXPECT_EQ(material->textureByOrigType(QStringLiteral("Metallic")), texture);
    EXPECT_EQ(material->textureByOrigType(QStringLiteral("Emissive")), nullptr);
    EXPECT_TRUE(material->textureTypes().contains(QStringLiteral("Metallic")));
    EXPECT_FALSE(material->textureTypes().contains(QStringLiteral("Emissive")));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastStepText(), QStringLiteral("set texture type"));

    // The old type is free again; a typed file name is one step of its own.
    const QString other = folder + QStringLiteral("/monkey_basecolor.png");
    // A fresh SeenForm, as the lists in seen already hold the rows of two rounds.
    SeenForm again;
    {
        ModalScript script;
        script.then(lookAt(&again, [other](QDialog* dialog) {
            vxtest::pasteOver(fileNameEdit(dialog), other);
            clickOk(dialog);
        }));
        dialog.configureTexture(texture);
        waitUntilAnswered(script, dialog);
    }
    EXPECT_TRUE(again.enabledTypes.contains(QStringLiteral("Emissive")));
    EXPECT_EQ(again.type, QStringLiteral("Metallic"));
    EXPECT_EQ(record->fileName(false), other);
    // The stack is not cleared between rounds, so this is the type change plus the file name
    // change.
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(lastStepText(), QStringLiteral("set texture file name"));
}

TEST_F(CustomTextureDialogTest, CancelChangesNothing)
{
    useModel(QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"));
    CustomTextureAdapter* texture = attach(QStringLiteral("Emissive"), folder + QStringLiteral("/monkey_normal.png"));
    CustomTextureDialog dialog(&window);
    SeenForm seen;
    ModalScript script;
    // The type is changed before cancelling, so there is an edit that would reach the record if
    // Cancel applied the form.
    script.then(lookAt(&seen, [](QDialog* dialog) {
        chooseType(dialog, QStringLiteral("Metallic"));
        QTest::mouseClick(button(dialog, "pushButton"), Qt::LeftButton);
    }));
    dialog.configureTexture(texture);
    waitUntilAnswered(script, dialog);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(texture->customTexture()->textureType(), QStringLiteral("Emissive"));
    EXPECT_EQ(material->textureByOrigType(QStringLiteral("Emissive")), texture);
    EXPECT_EQ(steps(), 0);
}

TEST_F(CustomTextureDialogTest, ATypeNoLongerOfferedIsKeptOnOk)
{
    useModel(QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"));
    CustomTextureAdapter* texture = attach(QStringLiteral("Gloss"), folder + QStringLiteral("/monkey_normal.png"));
    // Mapped elsewhere in the texture types dialog, "Gloss" is no output type any more.
    project.textureTypes()->getOrCreate(QStringLiteral("Gloss"))->setMappedTypeName(QStringLiteral("Emissive"));
    // Proves the precondition: with Gloss still on offer, the drop-down would select it and the
    // test would show nothing.
    ASSERT_FALSE(project.textureTypes()->allTypes().contains(QStringLiteral("Gloss")));
    project.undoStack()->clear();

    CustomTextureDialog dialog(&window);
    SeenForm seen;
    ModalScript script;
    script.then(lookAt(&seen, clickOk));
    dialog.configureTexture(texture);
    waitUntilAnswered(script, dialog);
    // No row matches the texture's type, so nothing is selected. Ok has to leave the record alone
    // in that case instead of writing the blank text as its type.
    EXPECT_EQ(seen.type, QString());
    EXPECT_EQ(texture->customTexture()->textureType(), QStringLiteral("Gloss"));
    EXPECT_EQ(material->textureByOrigType(QStringLiteral("Gloss")), texture);
    EXPECT_EQ(steps(), 0);
}

TEST_F(CustomTextureDialogTest, RemoveTextureClosesAsCancelledAndTheOwnerRemovesItAfterwards)
{
    useModel(QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"));
    // The sequence under test is click, dialog closes, control returns to the event loop, and then
    // the connected owner deletes the record.
    CustomTextureAdapter* texture = attach(QStringLiteral("Emissive"), folder + QStringLiteral("/monkey_normal.png"));
    CustomTextureDialog dialog(&window);
    // The texture cards view's part: the removal arrives queued.
    QObject::connect(
        &dialog, &CustomTextureDialog::removeTexture, &window,
        [this](CustomTextureAdapter* adapter) { project.customTextures()->deleteTexture(adapter->customTexture()); },
        Qt::QueuedConnection);
    SeenForm seen;
    ModalScript script;
    script.then(lookAt(&seen, [this](QDialog* dialog) {
        QPushButton* remove = button(dialog, "removeTexture");
        EXPECT_EQ(remove->text(), QStringLiteral("Remove texture"));
        QTest::mouseClick(remove, Qt::LeftButton);
        // Checked inside the step, straight after the click: the dialog is already hidden while
        // the record still exists.
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(project.customTextures()->count(), 1) << "nothing removed before the dialog closed";
    }));
    dialog.configureTexture(texture);
    waitUntilAnswered(script, dialog);

    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The queued removal may run after the dialog has closed, so the count is waited for and not
    // read at once.
    EXPECT_TRUE(QTest::qWaitFor([this] { return project.customTextures()->count() == 0; }));
    EXPECT_EQ(material->textureByOrigType(QStringLiteral("Emissive")), nullptr);
}

TEST_F(CustomTextureDialogTest, TwoUvSetsAreOfferedSortedWithTheTexturesOwnSelected)
{
    // A mesh with two UV sets is blocked and has no polygon lists, so the two sets come from two
    // meshes: the astronaut's four meshes, the first one's set renamed.
    QFile original(vxtest::fixturePath(QStringLiteral("kenney_space_kit_astronaut_7300_ascii/astronaut.fbx")));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray text = original.readAll();
    // Only the first occurrence is replaced, which leaves the other meshes on map1. Both names
    // have four letters, so the text keeps its length.
    const QByteArray setName = "Name: \"map1\"";
    const qsizetype at = text.indexOf(setName);
    ASSERT_GE(at, 0);
    text.replace(at, setName.size(), "Name: \"Zeta\"");
    QTemporaryDir dir;
    QFile variant(dir.filePath(QStringLiteral("astronaut.fbx")));
    ASSERT_TRUE(variant.open(QIODevice::WriteOnly));
    variant.write(text);
    // Closing flushes the text to disk before the model is loaded from that path.
    variant.close();
    useModel(variant.fileName(), false);

    CustomTextureDialog dialog(&window);
    QStringList sets = dialog.collectAllUsedUVSets(file);
    // Sorting compares code units, so the capital Z (90) comes before the small m (109) and Zeta
    // leads map1. Sorting here also frees the check from the order in which the sets are
    // collected.
    sets.sort();
    ASSERT_EQ(sets, QStringList({QStringLiteral("Zeta"), QStringLiteral("map1")}));

    CustomTextureAdapter* texture = attach(QStringLiteral("Emissive"), dir.filePath(QStringLiteral("glow.png")));
    // Set explicitly, because attach takes whichever set is collected first. The step this may
    // record is cleared below.
    texture->customTexture()->setUvSet(QStringLiteral("map1"));
    project.undoStack()->clear();
    SeenForm seen;
    ModalScript script;
    script.then(lookAt(&seen, [](QDialog* dialog) {
        auto* box = dialog->findChild<QComboBox*>(QStringLiteral("uvSet"));
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("Zeta"));
        clickOk(dialog);
    }));
    dialog.configureTexture(texture);
    waitUntilAnswered(script, dialog);
    EXPECT_TRUE(seen.uvSetShown);
    // The list was sorted above, so equality shows that the drop-down is sorted the same way.
    EXPECT_EQ(seen.uvSets, sets) << "sorted by code units";
    EXPECT_EQ(seen.uvSet, QStringLiteral("map1"));
    EXPECT_EQ(texture->customTexture()->uvSet(), QStringLiteral("Zeta"));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastStepText(), QStringLiteral("set uv-set name"));
}

TEST_F(CustomTextureDialogTest, AMaterialWithEveryTypeTakesNoMoreAndTheRememberedFolderIsWhereTheChooserOpens)
{
    useModel(QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"));
    // The material's types are read again for each candidate, so a type filled by an earlier
    // attach counts as taken.
    for (const QString& type : project.textureTypes()->allTypes())
        if (!material->textureTypes().contains(type))
            attach(type, folder + QStringLiteral("/monkey_normal.png"));
    // The baseline after filling up; the refused addition must leave exactly this many records.
    const int records = project.customTextures()->count();
    QTemporaryDir elsewhere;
    GlobalSettings().setLastTextureImportPath(elsewhere.path());

    // Another project window, whose menus the box leaves usable.
    WindowWithMenu other;
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    bool otherUsable = false;

    CustomTextureDialog dialog(&window);
    SeenFileDialog chooser;
    SeenMessageBox box;
    ModalScript script;
    // A chooser and then a message box are expected, with no form in between. The other window is
    // checked as part of the second step, while the box is still open.
    script.then(typeIntoFileDialog(folder + QStringLiteral("/monkey_roughness.png"), &chooser))
        .then(checkingOtherWindow(&other, &otherUsable, clickMessageBox(QMessageBox::Ok, &box)));
    dialog.addTexture(material);
    // The form does not open here, so its half of the condition already holds and the wait ends
    // with the second answer.
    waitUntilAnswered(script, dialog);

    EXPECT_EQ(script.answered(), 2);
    EXPECT_EQ(chooser.directory, QDir(elsewhere.path()).absolutePath());
    EXPECT_EQ(box.text, QStringLiteral("No more textures supported"));
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.parent, &window) << "over the project window, not the dialog that never opened";
    EXPECT_EQ(box.modality, Qt::WindowModal);
    EXPECT_TRUE(otherUsable);
    EXPECT_TRUE(
        box.informativeText.startsWith(QStringLiteral("All texture types are already defined for this material")));
    EXPECT_EQ(project.customTextures()->count(), records);
    EXPECT_EQ(steps(), 0);
    // The picked image lies in another folder, so an unchanged setting shows that choosing alone
    // does not store one; the addition has to succeed.
    EXPECT_EQ(remembered(), elsewhere.path()) << "nothing was added";
}

} // namespace
