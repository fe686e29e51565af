// Export writes the input's encoding and version, keeps every value nobody changed, and carries the
// changed UVs and texture names (and, on request, the media) into a file that imports to the same scene.
#include "SceneDump.h"
#include "TestSupport.h"
#include "platform/fbxscene/DocumentView.h"
#include "platform/fbxscene/SceneGraph.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vx;

using namespace fbxscene;
using namespace fbxscenetest;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string fixtureTestName(const ::testing::TestParamInfo<int>& info)
{
    QString name = QFileInfo(QString::fromUtf8(fixtureFacts[info.param].file)).completeBaseName();
    static const QRegularExpression notAlphanumeric(QStringLiteral("[^A-Za-z0-9]"));
    name.replace(notAlphanumeric, QStringLiteral("_"));
    return name.toStdString();
}

const DumpOptions comparable{true, false, false};

// The dump of a scene as it reads back after an export with embedded media: a texture that had no
// video gets one named after itself to carry its media.
QString dumpWithMediaEmbedded(const Scene& scene)
{
    QString text = dumpScene(scene, comparable);
    static const QRegularExpression withoutVideo(QStringLiteral("^(texture (\\S+) .* video=)$"),
                                                 QRegularExpression::MultilineOption);
    text.replace(withoutVideo, QStringLiteral("\\1\\2"));
    return text;
}

class FixtureExport : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        const ImportResult result = importScene(vxtest::fixturePath(QString::fromUtf8(fixtureFacts[GetParam()].file)),
                                                dir.filePath(QStringLiteral("media")));
        ASSERT_TRUE(result.scene) << qPrintable(result.error);
        scene = std::move(const_cast<ImportResult&>(result).scene);
    }

    std::unique_ptr<Scene> exportAndReimport(const ExportOptions& options, const QString& name)
    {
        const QString out = dir.filePath(QStringLiteral("out/") + name);
        QString error;
        if (!exportScene(*scene, out, options, &error)) {
            ADD_FAILURE() << qPrintable(error);
            return nullptr;
        }
        ImportResult again = importScene(out, dir.filePath(QStringLiteral("media-") + name));
        if (!again.scene)
            ADD_FAILURE() << qPrintable(again.error);
        return std::move(again.scene);
    }

    QTemporaryDir dir;
    std::unique_ptr<Scene> scene;
};

TEST_P(FixtureExport, UnchangedSceneReimportsTheSameWithAndWithoutMedia)
{
    for (bool embed : {false, true}) {
        ExportOptions options;
        options.embedMedia = embed;
        std::unique_ptr<Scene> again = exportAndReimport(options, embed ? QStringLiteral("embed.fbx")
                                                                        : QStringLiteral("plain.fbx"));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->version(), scene->version());
        EXPECT_EQ(again->encoding(), scene->encoding());
        EXPECT_EQ(dumpScene(*again, comparable), embed ? dumpWithMediaEmbedded(*scene) : dumpScene(*scene, comparable))
            << "embed " << embed;
        for (const FileTexture* texture : again->fileTextures()) {
            const FileTexture* before = scene->fileTextures().at(
                again->fileTextures().indexOf(const_cast<FileTexture*>(texture)));
            const Video* video = texture->video();
            if (!video)
                continue;
            if (!embed) {
                // Not asked to embed, but untouched: media that are the only copy of a texture's image
                // stay (their loss made the saved model name a file that does not exist).
                const bool onlyCopy = before->video() && before->video()->hasContent()
                                      && (before->fileName() == before->video()->extractedFile()
                                          || !QFileInfo(before->fileName()).isFile());
                EXPECT_EQ(video->hasContent(), onlyCopy) << qPrintable(video->name());
            } else if (QFileInfo(before->fileName()).isFile()) {
                // The media are the bytes of the file the texture reads.
                ASSERT_TRUE(video->hasContent()) << qPrintable(video->name());
                EXPECT_EQ(fileBytes(video->extractedFile()), fileBytes(before->fileName()))
                    << qPrintable(video->name());
            }
        }
    }
}

// Files without embedded media (which an export without embedding drops).
class FixtureWithoutMediaExport : public FixtureExport
{
};

std::vector<int> fixturesWithoutMedia()
{
    std::vector<int> result;
    for (int i = 0; i < fixtureCount; ++i)
        if (fixtureFacts[i].embedded == 0)
            result.push_back(i);
    return result;
}

TEST_P(FixtureWithoutMediaExport, UnchangedSceneSavesTheSameBytes)
{
    QString error;
    const QString out = dir.filePath(QStringLiteral("same.fbx"));
    ASSERT_TRUE(exportScene(*scene, out, {}, &error)) << qPrintable(error);
    EXPECT_TRUE(fileBytes(out) == fileBytes(vxtest::fixturePath(QString::fromUtf8(fixtureFacts[GetParam()].file))));
}

TEST_P(FixtureExport, ChangedUvsAndTextureNamesReimportWithTheRestUnchanged)
{
    // Move every UV of every set, as the packer does, and point the first texture elsewhere.
    for (Mesh* mesh : scene->meshes()) {
        for (UvElement* uv : mesh->uvElements()) {
            for (int i = 0; i < uv->directCount(); ++i) {
                double u = 0, v = 0;
                ASSERT_TRUE(uv->directAt(i, &u, &v));
                ASSERT_TRUE(uv->setDirectAt(i, 0.5 + u / 4, 0.125 + v / 8));
            }
        }
    }
    FileTexture* renamed = scene->fileTextures().isEmpty() ? nullptr : scene->fileTextures().first();
    const QString atlas = dir.filePath(QStringLiteral("out/textures/000-albedo.png"));
    if (renamed) {
        renamed->setFileName(atlas);
        renamed->setRelativeFileName(QStringLiteral("textures/000-albedo.png"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(atlas).absolutePath()));
        QFile file(atlas);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("atlas bytes");
    }
    std::unique_ptr<Scene> again = exportAndReimport({}, QStringLiteral("changed.fbx"));
    ASSERT_TRUE(again);
    EXPECT_EQ(dumpScene(*again, comparable), dumpScene(*scene, comparable));
    if (renamed) {
        const FileTexture* texture = again->fileTextures().first();
        EXPECT_EQ(texture->storedFileName(), atlas);
        EXPECT_EQ(texture->relativeFileName(), QStringLiteral("textures/000-albedo.png"));
        ASSERT_EQ(bool(texture->video()), bool(renamed->video()));
        if (texture->video()) {
            EXPECT_EQ(texture->video()->fileName(), atlas);
            EXPECT_EQ(texture->video()->relativeFileName(), QStringLiteral("textures/000-albedo.png"));
        }
    }
    // Embedded, the renamed texture's video carries the bytes of the file it now names.
    ExportOptions embed;
    embed.embedMedia = true;
    std::unique_ptr<Scene> embedded = exportAndReimport(embed, QStringLiteral("changed-embedded.fbx"));
    ASSERT_TRUE(embedded);
    EXPECT_EQ(dumpScene(*embedded, comparable), dumpWithMediaEmbedded(*scene));
    if (renamed && renamed->video()) {
        const Video* video = embedded->fileTextures().first()->video();
        ASSERT_TRUE(video && video->hasContent());
        EXPECT_EQ(fileBytes(video->extractedFile()), QByteArray("atlas bytes"));
    }
}

// Textures whose media are withheld name files that may be no images: embedding reads none of them,
// through their videos or through videos added for them.
TEST(SceneExport, WithheldMediaReadNoFile)
{
    for (const char* fixture : {"ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx",
                                "kenney_space_kit_astronaut_7300_ascii/astronaut.fbx"}) {
        SCOPED_TRACE(fixture);
        const ImportResult imported = importScene(vxtest::fixturePath(QString::fromLatin1(fixture)), QString());
        ASSERT_TRUE(imported.scene) << imported.error.toStdString();
        QTemporaryDir folder;
        // The number of videos of the saved scene that carry media.
        const auto embeddedMedia = [&](const QString& name) {
            ExportOptions embed;
            embed.embedMedia = true;
            QString error;
            const QString path = folder.filePath(name);
            EXPECT_TRUE(exportScene(*imported.scene, path, embed, &error)) << error.toStdString();
            const ImportResult saved = importScene(path, QString());
            EXPECT_TRUE(saved.scene) << saved.error.toStdString();
            int count = 0;
            for (const Video* video : saved.scene ? saved.scene->videos() : QList<Video*>())
                count += video->hasContent() ? 1 : 0;
            return count;
        };
        // Videos that hold media in the file itself keep them.
        int own = 0;
        for (const Video* video : imported.scene->videos())
            own += video->hasContent() ? 1 : 0;
        EXPECT_GT(embeddedMedia(QStringLiteral("read.fbx")), own);
        for (FileTexture* texture : imported.scene->fileTextures())
            texture->withholdMedia();
        EXPECT_EQ(embeddedMedia(QStringLiteral("withheld.fbx")), own);
    }
}

// Textures renamed to one file, as the packer names every texture of a sheet by its atlas, carry the
// file's bytes once: one video holds them, every texture reads them from it, and assimp finds one image.
TEST(SceneExport, TexturesRenamedToOneFileEmbedItOnce)
{
    for (int i = 0; i < fixtureCount; ++i) {
        const FixtureFacts& facts = fixtureFacts[i];
        if (facts.textures < 2)
            continue;
        SCOPED_TRACE(facts.file);
        QTemporaryDir dir;
        const ImportResult imported = importScene(vxtest::fixturePath(QString::fromUtf8(facts.file)),
                                                  dir.filePath(QStringLiteral("media")));
        ASSERT_TRUE(imported.scene) << imported.error.toStdString();
        const QString atlas = dir.filePath(QStringLiteral("out/textures/000-albedo.png"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(atlas).absolutePath()));
        QFile file(atlas);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("atlas bytes");
        file.close();
        for (FileTexture* texture : imported.scene->fileTextures()) {
            texture->setFileName(atlas);
            texture->setRelativeFileName(QStringLiteral("textures/000-albedo.png"));
        }
        ExportOptions embed;
        embed.embedMedia = true;
        const QString out = dir.filePath(QStringLiteral("out/model.fbx"));
        QString error;
        ASSERT_TRUE(exportScene(*imported.scene, out, embed, &error)) << error.toStdString();

        const ImportResult again = importScene(out, dir.filePath(QStringLiteral("again")));
        ASSERT_TRUE(again.scene) << again.error.toStdString();
        int copies = 0;
        for (const Video* video : again.scene->videos())
            copies += video->hasContent() ? 1 : 0;
        EXPECT_EQ(copies, 1);
        // The document's definitions count the videos it now holds.
        const doc::Node* definitions = doc::findTop(again.scene->document(), "Definitions");
        for (int d = 0; definitions && d < doc::childCount(*definitions); ++d) {
            const doc::Node& type = doc::childAt(*definitions, d);
            if (doc::name(type) == QLatin1String("ObjectType") && doc::string(type, 0) == QLatin1String("Video")) {
                EXPECT_EQ(doc::integer(*doc::findChild(type, "Count"), 0), again.scene->videos().size());
            }
        }
        ASSERT_EQ(again.scene->fileTextures().size(), imported.scene->fileTextures().size());
        for (const FileTexture* texture : again.scene->fileTextures()) {
            ASSERT_TRUE(texture->video() && texture->video()->hasContent()) << texture->name().toStdString();
            EXPECT_EQ(fileBytes(texture->fileName()), fileBytes(atlas)) << texture->name().toStdString();
            EXPECT_EQ(texture->storedFileName(), atlas);
        }
        if (facts.version >= 7000) {
            const vxtest::AssimpInfo info = vxtest::assimpInfo(out);
            EXPECT_TRUE(info.ok) << info.output.right(600).toStdString();
            EXPECT_EQ(info.embeddedTextures, 1) << info.output.right(600).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFixtures, FixtureExport, ::testing::Range(0, fixtureCount), fixtureTestName);
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureWithoutMediaExport, ::testing::ValuesIn(fixturesWithoutMedia()),
                         fixtureTestName);

} // namespace
