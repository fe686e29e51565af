// The texture cards view reaches the texture dialogs through TextureCardDialogs::create; these tests
// answer the real dialogs behind it.
#include "TextureDialogFixture.h"

#include "app/centre/TextureCardDialogs.h"
#include "project/CustomTexture.h"
#include "project/CustomTextureAdapter.h"
#include "project/TextureFileMapping.h"
#include "scene/Texture.h"

#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace vxtest;

namespace {

// Drives the texture dialogs through one TextureCardDialogs object made over the fixture's window.
// Each test queues its answers in a ModalScript first, because the call that opens the dialog
// returns only after the dialog has been answered. It then checks what came back: a returned
// choice, a changed file mapping with its undo step, or a signal.
class ProgramTextureCardDialogsTest : public TextureDialogFixture
{
protected:
    // The base set-up runs first, since it clears the settings and shows the window that the
    // dialogs are created over. A failed ASSERT here keeps the test body from running, so the
    // tests use file and material unchecked.
    void SetUp() override
    {
        TextureDialogFixture::SetUp();
        file = load(QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"));
        ASSERT_TRUE(file);
        material = file->scene()->allMaterials().value(0);
        ASSERT_TRUE(material);
        textures = QFileInfo(file->filename(false)).absolutePath() + QStringLiteral("/textures/");
        dialogs = TextureCardDialogs::create(&window);
    }

    // The step keeps the pointer, not a copy of the name, so pass a string literal or something
    // that outlives the script.
    static ModalScript::Step click(const char* button)
    {
        return [button](QWidget* dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
        };
    }

    GraphicsModelFile* file = nullptr;
    Material* material = nullptr;
    // Ends in a slash, so a bare file name can be appended.
    QString textures;
    std::unique_ptr<TextureCardDialogs> dialogs;
};

TEST_F(ProgramTextureCardDialogsTest, NewImagesComeBackWithTheirGuessedTypesUnlessCancelled)
{
    // Two paths go in, but the accepted choice holds only the first, typed NormalMap.
    const QStringList files = {textures + QStringLiteral("monkey_normal.png"), QStringLiteral("/elsewhere/notes.png")};
    {
        // The block ends this script before the cancelling one begins.
        ModalScript script;
        script.then(click("okButton"));
        const auto chosen = dialogs->chooseTextureTypes(&window, files, project.textureTypes(), {material});
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->files, QStringList({files.at(0)}));
        EXPECT_EQ(chosen->types, QStringList({QStringLiteral("NormalMap")}));
        EXPECT_EQ(chosen->material, material);
    }
    ModalScript script;
    script.then(click("cancelButton"));
    EXPECT_FALSE(dialogs->chooseTextureTypes(&window, files, project.textureTypes(), {material}).has_value());
    EXPECT_EQ(script.answered(), 1);
}

TEST_F(ProgramTextureCardDialogsTest, ConfiguringAModelTextureMapsTheChosenFile)
{
    // Loading cleared the undo stack, so the one step counted below comes from configureTexture.
    Texture* texture = file->scene()->allTextures().value(0);
    ASSERT_TRUE(texture);
    const QString chosen = textures + QStringLiteral("monkey_roughness.png");
    ModalScript script;
    script.then(typeIntoFileDialog(chosen));
    dialogs->configureTexture(texture);
    EXPECT_EQ(texture->fileMapping()->mappedFileName(), chosen);
    EXPECT_EQ(steps(), 1);
}

TEST_F(ProgramTextureCardDialogsTest, RemoveTextureOfTheCustomTextureDialogReachesTheView)
{
    auto* record = new CustomTexture(&project, material, QStringLiteral("Emissive"));
    record->setFileName(textures + QStringLiteral("monkey_normal.png"));
    project.customTextures()->add(record, QString());
    auto* adapter = new CustomTextureAdapter(material->scene(), record);
    material->addTexture(adapter, QStringLiteral("Emissive"));

    // The spy must listen before the dialog opens, as the signal is emitted during
    // configureCustomTexture.
    QSignalSpy removals(dialogs.get(), &TextureCardDialogs::removeTexture);
    ModalScript script;
    script.then(click("removeTexture"));
    dialogs->configureCustomTexture(adapter);
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals.at(0).at(0).value<CustomTextureAdapter*>(), adapter);
}

} // namespace
