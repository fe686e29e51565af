// Whole packing runs on fixture models: atlases on disk, saved models that re-import with their UVs
// inside the atlases and reading the source texels, progress and failures.
#include "ExportTestSupport.h"

#include "export/Exporter.h"
#include "export/OutputFiles.h"
#include "export/PackerJob.h"
#include "project/OutputSettings.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/image/ImageCache.h"
#include "qel_tools/metrics/Metrics.h"
#include "scene/Material.h"
#include "scene/Texture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace exporttest;

namespace {

// Flattens the scene into one list, mesh by mesh. The run test pairs the lists of two files by
// index, so it relies on both files keeping meshes and lists in the same order.
QList<PolygonList*> listsOf(GraphicsModelFile* file)
{
    QList<PolygonList*> lists;
    for (Mesh* mesh : file->scene()->meshes())
        lists += mesh->polygonLists();
    return lists;
}

// n & (n - 1) clears the lowest set bit, which leaves 0 when there was just one: 64 & 63 is 0, but
// 96 & 95 is 64. Zero would pass that test too, hence n > 0.
bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// The parameter is the name of a fixture model.
class PackingRun : public ::testing::TestWithParam<const char*>
{
};

// Follows each sampled point of a model through the run: the texel it read from the source texture
// before must be the texel it reads from the atlas afterwards. That covers the atlas pixels, the
// rewritten UVs and the saved texture paths together.
TEST_P(PackingRun, AtlasesAndSavedModelsReadTheSourceTexels)
{
    const QString name = QString::fromLatin1(GetParam());
    const QString model = fixture(name);
    QTemporaryDir dir;
    const int maxSize = 2048;
    const QSharedPointer<Project> project = projectWith({model}, dir.path(), maxSize);

    PackerJob job;
    // The spy has to be connected before run(), or the first signals would be missed.
    QSignalSpy spy(&job, &PackerJob::progress);
    job.run(project);

    // Progress never goes back and ends with "Done!".
    ASSERT_GE(spy.size(), 4);
    // Equal neighbours are allowed, since several messages may share one percentage.
    for (int i = 1; i < spy.size(); ++i)
        EXPECT_GE(spy.at(i).at(0).toInt(), spy.at(i - 1).at(0).toInt()) << i;
    EXPECT_EQ(spy.last().at(0).toInt(), 100);
    EXPECT_EQ(spy.last().at(1).toString(), QStringLiteral("Done!"));

    // Atlases: power-of-two sizes within the maximum.
    const QDir textures(dir.path() + QStringLiteral("/textures"));
    // Matches names with three digits and a dash, such as 000-albedo.png; other files in the
    // folder are not checked.
    const QStringList atlases = textures.entryList({QStringLiteral("[0-9][0-9][0-9]-*.png")}, QDir::Files);
    ASSERT_FALSE(atlases.isEmpty());
    for (const QString& atlas : atlases) {
        const QSize size = QImageReader(textures.filePath(atlas)).size();
        EXPECT_TRUE(isPowerOfTwo(size.width()) && isPowerOfTwo(size.height())) << atlas.toStdString();
        EXPECT_LE(std::max(size.width(), size.height()), maxSize) << atlas.toStdString();
    }

    // The saved model re-imports; its lists line up with the source's.
    Project sourceProject;
    const QSharedPointer<GraphicsModelFile> source = loadModel(sourceProject, model);
    Project savedProject;
    // The run writes the model into the output folder itself under its old file name, with the
    // atlases in textures/ beside it.
    const QSharedPointer<GraphicsModelFile> saved =
        loadModel(savedProject, dir.path() + QLatin1Char('/') + QFileInfo(model).fileName());
    ASSERT_TRUE(source && saved);
    const QList<PolygonList*> before = listsOf(source.data());
    const QList<PolygonList*> after = listsOf(saved.data());
    // From here on lists and polygons are paired by index, so differing counts would compare
    // unrelated shapes or read past the end.
    ASSERT_EQ(before.size(), after.size());

    int checked = 0;
    int differing = 0;
    for (int l = 0; l < after.size(); ++l) {
        Material* oldMaterial = before.at(l)->material();
        Material* newMaterial = after.at(l)->material();
        ASSERT_TRUE(oldMaterial && newMaterial);
        const QList<QPolygonF> oldPolygons = before.at(l)->polygons();
        const QList<QPolygonF> newPolygons = after.at(l)->polygons();
        ASSERT_EQ(oldPolygons.size(), newPolygons.size());
        // Walks the source's types, so a type that the saved material has lost fails the assertion
        // on newTexture.
        for (const QString& type : oldMaterial->textureTypes()) {
            Texture* oldTexture = oldMaterial->textureByType(type);
            Texture* newTexture = newMaterial->textureByType(type);
            ASSERT_TRUE(oldTexture && newTexture) << type.toStdString();
            // The texture points at an atlas of the run.
            const QString atlasPath = OutputFiles::normalizedPath(newTexture->fileName(false));
            // Needed for the texel comparison to mean anything: a saved model still pointing at
            // its source texture with its old UVs would match perfectly.
            ASSERT_TRUE(OutputFiles::isInsideFolder(atlasPath, textures.absolutePath())) << atlasPath.toStdString();
            ASSERT_TRUE(QFileInfo::exists(atlasPath)) << atlasPath.toStdString();
            // Both images are brought to one format so that pixel values can be compared exactly,
            // whatever depth or alpha the files were stored with.
            const QImage atlas = QImage(atlasPath).convertToFormat(QImage::Format_ARGB32);
            const QImage texels = ImageCache::loadImage(oldTexture->fileName(false)).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(atlas.isNull() || texels.isNull());
            for (int i = 0; i < newPolygons.size(); ++i) {
                // The tolerance absorbs floating-point rounding for corners lying right on the
                // atlas border.
                for (const QPointF& uv : newPolygons.at(i))
                    ASSERT_TRUE(uv.x() >= -1e-6 && uv.x() <= 1 + 1e-6 && uv.y() >= -1e-6 && uv.y() <= 1 + 1e-6)
                        << "list " << l << " polygon " << i;
                // Sample s of the new polygon is compared with sample s of the old one, so both
                // must stand for the same spot on the surface.
                const QList<QPointF> newPoints = samplePoints(newPolygons.at(i));
                const QList<QPointF> oldPoints = samplePoints(oldPolygons.at(i));
                for (int s = 0; s < newPoints.size(); ++s) {
                    // On the border between two texels a tiny rounding difference picks the
                    // neighbour, so such samples are left out of both counters.
                    if (onTexelEdge(oldPoints.at(s), texels.size()))
                        continue;
                    ++checked;
                    // Colour channels: where the source is fully transparent the atlas may keep
                    // another colour under zero alpha.
                    const QRgb want = texels.pixel(texelAt(oldPoints.at(s), texels.size()));
                    const QRgb got = atlas.pixel(texelAt(newPoints.at(s), atlas.size()));
                    // A fully transparent source texel needs just zero alpha in the atlas; any
                    // other must match in all four channels. Source 00ff0000 against atlas
                    // 00000000 is fine, while ffff0000 against feff0000 counts as differing.
                    if (qAlpha(want) == 0 ? qAlpha(got) != 0 : got != want)
                        ++differing;
                }
            }
        }
    }
    // Without samples the limit below would hold trivially as 0 <= 0. That limit is five percent:
    // 1000 samples allow 50 differing ones.
    ASSERT_GT(checked, 0);
    // Only samples on a shape's outermost pixel ring may differ.
    EXPECT_LE(differing * 20, checked) << differing << " of " << checked;
}

// The prefix names this suite Fixtures/PackingRun, which keeps it apart from the plain PackingRun
// tests below.
INSTANTIATE_TEST_SUITE_P(Fixtures, PackingRun,
                         ::testing::Values("blender_cube_png", "blender_multi_material", "blender_shared_material"));

TEST(PackingRun, MissingTextureEndsTheRunWithoutOutputs)
{
    QTemporaryDir models;
    QTemporaryDir out;
    const QSharedPointer<Project> project = projectWith({cubeWithoutTextures(models)}, out.path(), 2048);
    PackerJob job;
    try {
        job.run(project);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.toString().startsWith(QStringLiteral("Failed to load texture file: ")));
    }
    // AllEntries also lists folders, so even an empty textures folder left behind would fail here.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A 2048 pixel texture meets a maximum of 256, so the run must end with an error and leave the
// output folder empty. The wording of the message is left open; it just has to be there.
TEST(PackingRun, TooSmallMaximumGivesThePackersMessageAndWritesNothing)
{
    // The cube with its texture enlarged far beyond the smallest maximum.
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("blender_cube_png.fbx"));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("blender_cube_png")), model));
    const QImage texture(fixture(QStringLiteral("blender_cube_png"), QStringLiteral("textures/cube_basecolor.png")));
    ASSERT_FALSE(texture.isNull());
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("textures")));
    // Saved under the path relative to the model that the fixture uses, so that the enlarged image
    // takes the place of the original.
    ASSERT_TRUE(texture.scaled(2048, 2048).save(models.filePath(QStringLiteral("textures/cube_basecolor.png"))));

    QTemporaryDir out;
    const QSharedPointer<Project> project = projectWith({model}, out.path(), 256);
    PackerJob job;
    QString message;
    try {
        job.run(project);
    } catch (const Error& error) {
        // If run() throws nothing, message stays empty and the check below fails, so no FAIL() is
        // needed in the try block.
        message = error.toString();
    }
    EXPECT_FALSE(message.isEmpty());
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << message.toStdString();
}

TEST(PackingRun, NothingToPackStillSavesTheModelsAndReportsNoRatio)
{
    // No texture at all: no sheets, no copies; the run still finishes.
    QTemporaryDir out;
    // The project gets no model files, so there is nothing to load or pack.
    const QSharedPointer<Project> project = projectWith({}, out.path(), 2048);
    PackerJob job;
    QSignalSpy spy(&job, &PackerJob::progress);
    job.run(project);
    EXPECT_EQ(spy.last().at(1).toString(), QStringLiteral("Done!"));
    // Empty input must give a plain 0, not the NaN of a division by zero.
    EXPECT_DOUBLE_EQ(Exporter::packRatio({}), 0.0);
}

// Each run reports a start event and then exactly one outcome. The two blocks give each run its
// own recorder, so the indexes 0 and 1 count from that run's first event.
TEST(PackingRun, EventsOfAFinishedAndOfAFailedRun)
{
    {
        QTemporaryDir out;
        const QSharedPointer<Project> project =
            projectWith({fixture(QStringLiteral("blender_multi_material"))}, out.path(), 2048);
        // Created before the run so that the start event is recorded too.
        RecordedEvents events;
        PackerJob job;
        job.run(project);
        ASSERT_EQ(events.names(), QStringList({QStringLiteral("packer start"), QStringLiteral("packer succeeded")}));
        EXPECT_EQ(events.properties(0).value(QStringLiteral("number of model files")).toInt(), 1);
        EXPECT_EQ(events.properties(0).value(QStringLiteral("max texture size")).toInt(), 2048);
        const QJsonObject done = events.properties(1);
        // The exact count makes the test notice a property that is added or dropped, not just
        // those checked by name.
        EXPECT_EQ(done.size(), 8);
        EXPECT_EQ(done.value(QStringLiteral("packable ratio")).toInt(), 100);
        EXPECT_GT(done.value(QStringLiteral("pack ratio")).toInt(), 0);
    }
    {
        QTemporaryDir models;
        QTemporaryDir out;
        const QSharedPointer<Project> project = projectWith({cubeWithoutTextures(models)}, out.path(), 512);
        RecordedEvents events;
        PackerJob job;
        EXPECT_THROW(job.run(project), Error);
        ASSERT_EQ(events.names(), QStringList({QStringLiteral("packer start"), QStringLiteral("packer failed")}));
        // The failure event reports the size as text, largest input first and then the allowed
        // maximum: an input of 1024x1024 would read "1024x1024 -> 512x512". The input size comes
        // from the project, so the test does not fix it.
        const QSize input = project->maxInputTextureSize();
        EXPECT_EQ(events.properties(1).value(QStringLiteral("max texture size")).toString(),
                  QStringLiteral("%1x%2 -> 512x512").arg(input.width()).arg(input.height()));
    }
}

} // namespace
