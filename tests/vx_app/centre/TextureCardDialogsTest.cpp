// The texture cards view with the program's own texture dialogs, answered as the user would: new
// textures from a drop, a texture of the model pointed at another file, a custom texture removed.
#include "CentreTestSupport.h"
#include "ModalScript.h"

#include "app/centre/InputTexturesView.h"
#include "app/centre/TexturePreviewWidget.h"
#include "app/controller/ItemSelectionModel.h"
#include "model/project/CustomTexture.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/property/GUndoStack.h"
#include "qel_tools/widgets/GFileDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

using namespace vx;

using namespace centretest;

namespace {

// Both paths are relative to the fixture folder and need vxtest::fixturePath before use.
const QString kWood = QStringLiteral("blender_shared_material/textures/shared_wood.png");
const QString kRed = QStringLiteral("blender_multi_material/textures/mm_red.png");

// Starts each test with one model loaded and its first material selected, which gives the view a
// single card. A texture added by a test therefore appears as the second card, at index 1.
class TextureCardDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The scripts find and press child widgets of a dialog, which works for Qt's own dialogs
        // but not for those of the platform.
        GFileDialog::setNativeDialogsAllowed(false);
        selection.setProject(project.data());
        view.setProject(project);
        view.resize(900, 3000);
        view.show();
        file = vxtest::addModel(*project, vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")));
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use file and material without checking them.
        ASSERT_TRUE(file);
        material = file->scene()->allMaterials().first();
        selection.setSelectedProperties({material});
    }

    // Drops the images on the view and, in the new textures dialog, gives each file its type.
    void addTextures(const QStringList& files, const QStringList& types)
    {
        // Set up before the drop, so that the answer is ready whenever the dialog opens.
        vxtest::ModalScript script;
        script.then([&](QWidget* dialog) {
            // One type drop-down per file, in the order of the files.
            QList<QComboBox*> rows;
            // The dialog may hold other drop-downs; those that choose a type are recognised by the
            // object name of their parent.
            for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
                if (box->parentWidget()->objectName() == QStringLiteral("typeSelector"))
                    rows.append(box);
            }
            // Guards the indexing below. On a mismatch it leaves just this lambda, without
            // pressing the OK button.
            ASSERT_EQ(rows.size(), types.size());
            for (int i = 0; i < types.size(); ++i)
                rows[i]->setCurrentText(types.at(i));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        ASSERT_TRUE(dragAndDrop(view.widget(), files));
        // Runs the event loop until the dialog was answered. It also keeps the script and the
        // captured types alive until then, as the lambda refers to them.
        QTRY_COMPARE(script.answered(), 1);
    }

    // The order of the members matters: styles come before the view, and the view, which holds a
    // pointer to the selection, is destroyed before it.
    StylesFilled styles;
    QSharedPointer<Project> project = QSharedPointer<Project>::create();
    ItemSelectionModel selection;
    InputTexturesView view{nullptr, &selection};
    GraphicsModelFile* file = nullptr;
    Material* material = nullptr;
};

TEST_F(TextureCardDialogsTest, DroppedImagesBecomeTexturesOfTheTypesChosenInTheDialog)
{
    addTextures({vxtest::fixturePath(kRed)}, {QStringLiteral("Emissive")});
    // The model's own texture plus the dropped one.
    QTRY_COMPARE(view.previewWidgets().size(), 2);
    EXPECT_EQ(view.previewWidgets().at(1)->title(), QStringLiteral("mm_red.png"));
    // The size comes once the image is decoded in the background.
    QTRY_COMPARE(view.previewWidgets().at(1)->subtitle(), QStringLiteral("Emissive, 64x64"));
    ASSERT_EQ(project->customTextures()->count(), 1);
    // The custom texture refers to the dropped file by its full path, while the card's title shows
    // the bare name.
    EXPECT_EQ(project->customTextures()->at(0)->fileName(false), vxtest::fixturePath(kRed));
}

TEST_F(TextureCardDialogsTest, ClickingATextureOfTheModelChoosesItsFile)
{
    // Taken after SetUp, so that steps made by loading the model do not count.
    const int steps = project->undoStack()->count();
    vxtest::SeenFileDialog seen;
    vxtest::ModalScript script;
    script.then(vxtest::typeIntoFileDialog(vxtest::fixturePath(kWood), &seen));
    QTest::mouseClick(view.previewWidgets().constFirst(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTRY_COMPARE(script.answered(), 1);
    EXPECT_EQ(seen.caption, QStringLiteral("Select texture"));
    QTRY_COMPARE(view.previewWidgets().constFirst()->title(), QStringLiteral("shared_wood.png"));
    // The model's texture stays in its Albedo slot; the chosen file is recorded in its file
    // mapping.
    EXPECT_EQ(material->textureByType(QStringLiteral("Albedo"))->fileMapping()->mappedFileName(),
              vxtest::fixturePath(kWood));
    // The whole choice must be a single undo step.
    EXPECT_EQ(project->undoStack()->count(), steps + 1);
}

TEST_F(TextureCardDialogsTest, RemovingACustomTextureInItsDialogTakesItsCardAway)
{
    addTextures({vxtest::fixturePath(kRed)}, {QStringLiteral("Emissive")});
    QTRY_COMPARE(view.previewWidgets().size(), 2);

    vxtest::ModalScript script;
    script.then([](QWidget* dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("removeTexture")), Qt::LeftButton);
    });
    // Index 1 is the custom texture's card; clicking it opens a dialog with a remove button, not
    // the file dialog that the model's own texture opens.
    QTest::mouseClick(view.previewWidgets().at(1), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTRY_COMPARE(script.answered(), 1);
    QTRY_COMPARE(view.previewWidgets().size(), 1);
    EXPECT_EQ(project->customTextures()->count(), 0);
    // The removal must reach the material too: its Emissive slot is empty again, not just the card
    // and the project's list.
    EXPECT_FALSE(material->textureByType(QStringLiteral("Emissive")));
}

} // namespace
