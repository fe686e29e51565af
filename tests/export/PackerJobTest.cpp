// The packing job's load and prepare phases, and the figures of its usage events.
#include "ExportTestSupport.h"

#include "export/PackerJob.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace exporttest;

namespace {

// The expected figures fit two roundings in a row: milliseconds to whole seconds, half up, then
// seconds to one significant digit. So 14499 becomes 14 and then 10, while 14500 becomes 15 and
// then 20. Rounding 14.5 s in one go would give 10. A negative duration counts as 0.
TEST(PackerJob, DurationsKeepOneSignificantDigit)
{
    const struct
    {
        int ms;
        int reported;
    } cases[] = {{0, 0},       {499, 0},      {500, 1},          {9499, 9},          {9500, 10},
                 {14499, 10},  {14500, 20},   {94999, 100},      {1234567, 1000},    {-400, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PackerJob::bucket(c.ms), c.reported) << c.ms;
    EXPECT_EQ(PackerJob::oneSignificantDigit(123), 100);
}

// Halves round up, so 0.05 gives 10 and 0.75 gives 80. NaN, which a division of zero by zero
// yields, must come out as 0.
TEST(PackerJob, RatiosAreReportedInStepsOfTen)
{
    const struct
    {
        double ratio;
        int reported;
    } cases[] = {{0.04, 0}, {0.05, 10}, {0.734, 70}, {0.75, 80}, {1.0, 100}, {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(PackerJob::ratioPercent(c.ratio), c.reported) << c.ratio;
}

// The packer's 0 to 100 fills the span from 10 to 90 of the whole job, as 10 + 0.8 * percent: 55
// gives 10 + 44 = 54.
TEST(PackerJob, SheetPackerProgressMapsOntoTenToNinety)
{
    PackerJob job;
    QSignalSpy spy(&job, &PackerJob::progress);
    for (int percent : {0, 55, 100})
        job.packerProgress(percent, QStringLiteral("Packing shape 1/2..."));
    ASSERT_EQ(spy.size(), 3);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 10);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 54);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 90);
}

TEST(PackerJob, LoadPhaseClonesOnlyLoadedFilesAndPreparesBuckets)
{
    auto project = QSharedPointer<Project>::create();
    auto* loaded = new GraphicsModelFile(project.data());
    ASSERT_TRUE(loaded->load(fixture(QStringLiteral("blender_multi_material"))));
    project->graphicsModelFilesProp()->add(loaded, QStringLiteral("add model file"));
    // This file never gets a load() call, so the job has to leave it out: one clone is expected
    // from two project files.
    auto* unloaded = new GraphicsModelFile(project.data());
    project->graphicsModelFilesProp()->add(unloaded, QStringLiteral("add model file"));

    PackerJob job;
    job.cloneModelsAndCollectPolygons(project);
    ASSERT_EQ(job.modelFiles().size(), 1);
    // The job has to work on a copy, not on the project's own object.
    EXPECT_NE(job.modelFiles().first().data(), loaded);
    EXPECT_EQ(job.inputPolygons().textureSets().size(), 3);
    // prepareShapes() takes no arguments and works on what the call above collected in the job, so
    // the order matters. Each of the three texture sets gives one shape set.
    const ShapesToPackList list = job.prepareShapes();
    EXPECT_EQ(job.shapeSets().size(), 3);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_FALSE(job.shaderInfo(project).isEmpty());
}

TEST(PackerJob, UnreadableTextureEndsTheLoadPhaseNamingTheFile)
{
    // The model without its textures folder.
    QTemporaryDir dir;
    // Copying the model alone leaves its texture references without files. Loading it still
    // succeeds; the error is due only when the job reads the textures.
    const QString model = dir.filePath(QStringLiteral("blender_cube_png.fbx"));
    ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("blender_cube_png")), model));
    auto project = QSharedPointer<Project>::create();
    auto* file = new GraphicsModelFile(project.data());
    ASSERT_TRUE(file->load(model));
    project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));

    PackerJob job;
    try {
        job.cloneModelsAndCollectPolygons(project);
        // Reached when nothing was thrown; without it the test would pass silently.
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_TRUE(error.toString().startsWith(QStringLiteral("Failed to load texture file: "))) << error.toString().toStdString();
        EXPECT_TRUE(error.toString().contains(QStringLiteral(".png")));
    }
}

} // namespace
