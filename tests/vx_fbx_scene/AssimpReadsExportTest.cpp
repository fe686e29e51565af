// An independent reader (assimp, from Debian's assimp-utils) opens our output of every 7.x fixture,
// binary and ASCII, and finds the media we embedded.
#include "SceneDump.h"
#include "TestSupport.h"
#include "platform/fbxscene/SceneGraph.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

using namespace vx;

using namespace fbxscene;
using namespace fbxscenetest;

namespace {

TEST(AssimpReadsExport, OutputOfEvery7xFixtureWithItsEmbeddedMedia)
{
    ASSERT_FALSE(vxtest::assimpProgram().isEmpty())
        << "assimp (Debian assimp-utils) is needed; scripts/setup installs it";
    for (int i = 0; i < fixtureCount; ++i) {
        const FixtureFacts& facts = fixtureFacts[i];
        if (facts.version < 7000)
            continue; // assimp reads 7.x only
        QTemporaryDir dir;
        const ImportResult result = importScene(vxtest::fixturePath(QString::fromUtf8(facts.file)),
                                                dir.filePath(QStringLiteral("media")));
        ASSERT_TRUE(result.scene) << facts.file << ": " << qPrintable(result.error);
        // Changed UVs and names too, as the packer writes them.
        for (Mesh* mesh : result.scene->meshes()) {
            for (UvElement* uv : mesh->uvElements()) {
                double u = 0, v = 0;
                if (uv->directAt(0, &u, &v))
                    uv->setDirectAt(0, u / 2, v / 2);
            }
        }
        if (!result.scene->fileTextures().isEmpty())
            result.scene->fileTextures().first()->setRelativeFileName(QStringLiteral("textures/000-albedo.png"));
        ExportOptions options;
        options.embedMedia = true;
        const QString out = dir.filePath(QStringLiteral("out.fbx"));
        QString error;
        ASSERT_TRUE(exportScene(*result.scene, out, options, &error)) << facts.file << ": " << qPrintable(error);
        const ImportResult again = importScene(out, QString());
        ASSERT_TRUE(again.scene) << facts.file << ": " << qPrintable(again.error);
        EXPECT_EQ(again.scene->encoding() == Encoding::Ascii, facts.ascii);
        // Every texture whose image can be read carries it, also where the file had no video for it.
        const QList<FileTexture*> textures = again.scene->fileTextures();
        ASSERT_EQ(textures.size(), result.scene->fileTextures().size()) << facts.file;
        for (int t = 0; t < textures.size(); ++t) {
            if (QFileInfo(result.scene->fileTextures().at(t)->fileName()).isFile()) {
                EXPECT_TRUE(textures.at(t)->video() && textures.at(t)->video()->hasContent())
                    << facts.file << ": " << qPrintable(textures.at(t)->name());
            }
        }
        int embedded = 0;
        for (const Video* video : again.scene->videos())
            embedded += video->hasContent() ? 1 : 0;
        const vxtest::AssimpInfo info = vxtest::assimpInfo(out);
        EXPECT_TRUE(info.ok) << facts.file << "\n" << qPrintable(info.output.right(600));
        EXPECT_EQ(info.embeddedTextures, embedded) << facts.file;
    }
}

} // namespace
