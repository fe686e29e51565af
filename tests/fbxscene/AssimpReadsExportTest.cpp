// An independent reader (assimp, from Debian's assimp-utils) opens our output of every 7.x fixture,
// binary and ASCII, and finds the media we embedded.
#include "SceneDump.h"
#include "platform/fbxscene/SceneGraph.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace fbxscene;
using namespace fbxscenetest;

namespace {

struct AssimpInfo
{
    bool ok = false;
    // -1 means that no count was found in the output, unlike 0 for a file without embedded
    // textures.
    int embeddedTextures = -1;
    QString output;
};

// Runs "assimp info" on the file and reads the embedded texture count from its printed report.
AssimpInfo assimpInfo(const QString& program, const QString& path)
{
    AssimpInfo info;
    QProcess process;
    // Error messages land in the same output, so a failing test can show them.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, {QStringLiteral("info"), path});
    // False after two minutes, but also when the program could not be started. After kill() the
    // second wait lets the process end before the QProcess is destroyed.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        info.output = QStringLiteral("assimp did not finish");
        return info;
    }
    info.output = QString::fromLocal8Bit(process.readAll());
    // A line such as "Textures (embed.):  2" gives 2.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Textures \\(embed\\.\\):\\s*(\\d+)")).match(info.output);
    // An exit code of 0 is not enough: the report must also contain the count, or there would be
    // nothing to compare.
    info.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && match.hasMatch();
    if (match.hasMatch())
        info.embeddedTextures = match.captured(1).toInt();
    return info;
}

// Sends each fixture through import, a few edits and export with embedded media, then has both our
// importer and assimp read the result.
TEST(AssimpReadsExport, OutputOfEvery7xFixtureWithItsEmbeddedMedia)
{
    const QString assimp = QStandardPaths::findExecutable(QStringLiteral("assimp"));
    ASSERT_FALSE(assimp.isEmpty()) << "assimp (Debian assimp-utils) is needed; scripts/setup installs it";
    for (int i = 0; i < fixtureCount; ++i) {
        const FixtureFacts& facts = fixtureFacts[i];
        if (facts.version < 7000)
            continue; // assimp reads 7.x only
        QTemporaryDir dir;
        const ImportResult result = importScene(fixturePath(facts.file), dir.filePath(QStringLiteral("media")));
        ASSERT_TRUE(result.scene) << facts.file << ": " << qPrintable(result.error);
        // Changed UVs and names too, as the packer writes them.
        for (Mesh* mesh : result.scene->meshes())
            for (UvElement* uv : mesh->uvElements()) {
                double u = 0, v = 0;
                // Halves the first UV pair of each element, for instance (0.5, 1) to (0.25, 0.5);
                // an element without one is left alone.
                if (uv->directAt(0, &u, &v))
                    uv->setDirectAt(0, u / 2, v / 2);
            }
        if (!result.scene->fileTextures().isEmpty())
            result.scene->fileTextures().first()->setRelativeFileName(QStringLiteral("textures/000-albedo.png"));
        ExportOptions options;
        options.embedMedia = true;
        const QString out = dir.filePath(QStringLiteral("out.fbx"));
        QString error;
        ASSERT_TRUE(exportScene(*result.scene, out, options, &error)) << facts.file << ": " << qPrintable(error);
        // Reading the output back with our own importer supplies the number that assimp's count is
        // held against.
        const ImportResult again = importScene(out, QString());
        ASSERT_TRUE(again.scene) << facts.file << ": " << qPrintable(again.error);
        // An ASCII fixture must be written as ASCII again, and a binary one as binary.
        EXPECT_EQ(again.scene->encoding() == Encoding::Ascii, facts.ascii);
        int embedded = 0;
        // Videos that merely name a file have no content and are not counted.
        for (const Video* video : again.scene->videos())
            embedded += video->hasContent() ? 1 : 0;
        const AssimpInfo info = assimpInfo(assimp, out);
        EXPECT_TRUE(info.ok) << facts.file << "\n" << qPrintable(info.output.right(600));
        EXPECT_EQ(info.embeddedTextures, embedded) << facts.file;
    }
}

} // namespace
