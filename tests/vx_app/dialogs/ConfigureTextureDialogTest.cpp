/*
 * Runs the texture file chooser with scripted answers and checks what it showed against what
 * changed in the project. A test queues its answer in a ModalScript, calls chooseFor, and then
 * reads the texture's file mapping, the undo stack and the remembered import folder. SetUp finds
 * the base colour texture and notes its folder, which later serves as the expected value. The
 * missing-file case first calls loseFile, so that the chooser has to fall back to another folder.
 */
#include "TextureDialogFixture.h"

#include "Answered.h"

#include "app/dialogs/ConfigureTextureDialog.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/Texture.h"
#include "qel_tools/widgets/paths/GFileNameEdit.h"

#include <QDir>
#include <QFileInfo>

using namespace vx;

using namespace vxtest;

namespace {

// Whether a file was chosen, once the chooser has been answered.
std::optional<bool> chooseFor(ConfigureTextureDialog& dialog, Texture* texture)
{
    // The dialog reports through a callback, not a return value. An empty optional equals neither
    // true nor false, so comparing the result with either one also fails when no answer arrived.
    return answerOf<bool>([&](std::function<void(const bool&)> answered) { dialog.execDialog(texture, answered); });
}

// Both pointers are filled in by SetUp; a failed assertion there keeps the test body from running,
// so the tests use them unchecked.
class ConfigureTextureDialogTest : public TextureDialogFixture
{
protected:
    void SetUp() override
    {
        TextureDialogFixture::SetUp();
        file = load(QStringLiteral("blender_pbr_channels/blender_pbr_channels.fbx"));
        ASSERT_TRUE(file);
        // The loop has no break, so the last match would win; without a match the pointer stays
        // null and the assertion below ends the setup.
        for (Texture* candidate : file->scene()->allTextures())
            if (candidate->fileName(true) == QStringLiteral("monkey_basecolor.png"))
                texture = candidate;
        ASSERT_TRUE(texture);
        // loseFile and the tests dereference the mapping without a check of their own.
        ASSERT_TRUE(texture->fileMapping());
        // Taken before a test remaps the texture, so it keeps naming the folder of the original
        // file.
        textures = QFileInfo(texture->fileName(false)).absolutePath();
    }

    QString textureFile(const char* name) const { return textures + QLatin1Char('/') + QLatin1String(name); }
    QString modelFolder() const { return QFileInfo(file->filename(false)).absolutePath(); }

    // Points the texture at a file that does not exist, as a moved model would; not an undo step.
    void loseFile()
    {
        texture->fileMapping()->setMappedFileName(QStringLiteral("/nonexistent/monkey_basecolor.png"));
        // Drops whatever the remapping recorded, so that steps() in the test counts from zero.
        project.undoStack()->clear();
        ASSERT_FALSE(QFileInfo::exists(texture->fileName(false)));
    }

    GraphicsModelFile* file = nullptr;
    Texture* texture = nullptr;
    QString textures;
};

TEST_F(ConfigureTextureDialogTest, ChoosingAnotherFileMapsTheTextureInOneStepAndRemembersItsFolder)
{
    // The chosen image lies in the same folder as the current one but has another name, so the
    // mapping has to change while the remembered folder equals the one the chooser opened in.
    ConfigureTextureDialog dialog(&window);
    SeenFileDialog seen;
    const QString chosen = textureFile("monkey_normal.png");
    ModalScript script;
    script.then(typeIntoFileDialog(chosen, &seen));

    EXPECT_EQ(chooseFor(dialog, texture), true);

    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(seen.caption, QStringLiteral("Select texture"));
    // The chooser opened at the file in use, with that file selected.
    EXPECT_EQ(seen.directory, textures);
    EXPECT_EQ(seen.fileName, QStringLiteral("monkey_basecolor.png"));
    EXPECT_TRUE(apptest::offersImagesThenAllFiles(seen.nameFilters))
        << qPrintable(seen.nameFilters.join(QStringLiteral(";;")));
    // The stored mapping and the name resolved through it are checked separately, since either
    // could be stale.
    EXPECT_EQ(texture->fileMapping()->mappedFileName(), chosen);
    EXPECT_EQ(texture->fileName(false), chosen);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastStepText(), QStringLiteral("change texture file name"));
    EXPECT_FALSE(project.undoStack()->isClean());
    EXPECT_EQ(remembered(), textures);
    EXPECT_FALSE(dialog.isVisible()) << "only the chooser is shown";
    EXPECT_EQ(dialog.findChild<GFileNameEdit*>(QStringLiteral("mappedFileName"))->mode(), GFileNameEdit::Open);
}

TEST_F(ConfigureTextureDialogTest, ChoosingTheFileInUseRecordsNothingButRemembersItsFolder)
{
    // Writes the path into the mapping explicitly, so the choice below equals the stored value
    // exactly. The stack is then emptied and marked clean, which makes even a step without effect
    // visible.
    texture->fileMapping()->setMappedFileName(textureFile("monkey_basecolor.png"));
    project.undoStack()->clear();
    project.undoStack()->setClean();
    ConfigureTextureDialog dialog(&window);
    ModalScript script;
    script.then(typeIntoFileDialog(textureFile("monkey_basecolor.png")));

    EXPECT_EQ(chooseFor(dialog, texture), true);
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(project.undoStack()->isClean());
    EXPECT_EQ(remembered(), textures);
}

TEST_F(ConfigureTextureDialogTest, CancellingChangesNeitherProjectNorSettings)
{
    // Seeded with a folder other than the texture's, so that storing a folder on cancel would show
    // up as a changed setting.
    GlobalSettings().setLastTextureImportPath(QDir::tempPath());
    const QString before = texture->fileName(false);
    ConfigureTextureDialog dialog(&window);
    ModalScript script;
    script.then(cancelFileDialog());

    EXPECT_EQ(chooseFor(dialog, texture), false);
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(texture->fileName(false), before);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(remembered(), QDir::tempPath());
}

TEST_F(ConfigureTextureDialogTest, AMissingFileOpensInTheRememberedFolderWhileItExistsElseInTheModelFolder)
{
    // With an existing file the chooser would open beside it and the remembered folder would not
    // come into play.
    loseFile();
    QTemporaryDir deleted;
    // The path is read before the folder is removed, which gives a name that was valid once but no
    // longer exists.
    const QString deletedPath = deleted.path();
    deleted.remove();
    // Declared outside the loop because its folder must still be on disk while the second case
    // runs.
    QTemporaryDir existing;
    struct Case
    {
        const char* what;
        QString remembered;
        QString expected;
    };
    const Case cases[] = {
        {"nothing remembered", QString(), modelFolder()},
        {"remembered folder exists", existing.path(), existing.path()},
        {"remembered folder was deleted", deletedPath, modelFolder()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The setting outlasts an iteration, so each case writes its own value, the empty one
        // included.
        GlobalSettings().setLastTextureImportPath(c.remembered);
        ConfigureTextureDialog dialog(&window);
        SeenFileDialog seen;
        ModalScript script;
        script.then(cancelFileDialog(&seen));
        EXPECT_EQ(chooseFor(dialog, texture), false);
        // Passing the expectation through QDir gives it the absolute, normalised form before it is
        // compared with the chooser's directory.
        EXPECT_EQ(seen.directory, QDir(c.expected).absolutePath());
        EXPECT_EQ(steps(), 0);
    }
}

} // namespace
