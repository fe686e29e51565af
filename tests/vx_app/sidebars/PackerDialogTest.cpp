// The packing run under its progress dialog: failures of any kind end in the failure box, and the
// dialog cannot be closed while the job still runs.
#include "SidebarTestSupport.h"

#include "export/PackerJob.h"
#include "export/RunStopped.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "packer/PoolExecutor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>

using namespace vx;

using namespace sidebartest;

namespace {

// A dialog whose task builds the job the test hands in.
class ScriptedPackerDialog : public PackerDialog
{
public:
    using PackerDialog::PackerDialog;
    std::function<std::unique_ptr<PackerJob>()> makeJob;

protected:
    std::unique_ptr<PackerJob> createJob() override { return makeJob ? makeJob() : PackerDialog::createJob(); }
};

// A real job that stops before merging its shapes until the test lets it go on.
class WaitingJob : public PackerJob
{
public:
    WaitingJob(QSemaphore* reached, QSemaphore* goOn)
        : mReached(reached)
        , mGoOn(goOn)
    {
    }
    ShapesToPackList prepareShapes() override
    {
        mReached->release();
        // Bounded, so a failing test cannot hang the run for ever.
        mGoOn->tryAcquire(1, 30000);
        return PackerJob::prepareShapes();
    }

private:
    QSemaphore* mReached;
    QSemaphore* mGoOn;
};

// A real job that, once its shapes are ready, keeps the packer's workers on the pool as while it places
// sprites, says so in its progress and waits there until the test lets it go on.
class CrewHoldingJob : public PackerJob
{
public:
    CrewHoldingJob(QSemaphore* reached, QSemaphore* goOn, std::atomic<bool>* gaveUp)
        : mReached(reached)
        , mGoOn(goOn)
        , mGaveUp(gaveUp)
    {
    }
    ShapesToPackList prepareShapes() override
    {
        ShapesToPackList list = PackerJob::prepareShapes();
        // The crew takes the threads that are idle when it starts; other pool work (a file scan of the
        // load) ends first, as in a quiet window, so that it takes all it may.
        for (int i = 0; i < 20000 && QThreadPool::globalInstance()->activeThreadCount() > 1; ++i)
            QThread::msleep(1);
        PoolExecutor packing(true);
        emit progress(50, QStringLiteral("Holding the workers"));
        mReached->release();
        // Bounded, so that a window that waits for the pool is only held up, not hung for ever.
        if (!mGoOn->tryAcquire(1, 20000))
            mGaveUp->store(true);
        return list;
    }

private:
    QSemaphore* mReached;
    QSemaphore* mGoOn;
    std::atomic<bool>* mGaveUp;
};

QSharedPointer<Project> cubeProject(const QString& model, const QString& output)
{
    auto project = QSharedPointer<Project>::create();
    project->outputSettings()->setOutputDirectory(output);
    EXPECT_NE(vxtest::addModel(*project, model), nullptr);
    return project;
}

struct FailureCase
{
    const char* name;
    std::function<std::unique_ptr<PackerJob>()> makeJob; // empty: the real job
    bool deleteTexture;
    QString message; // the start of the box's informative text
    bool stopped = false;
};

} // namespace

TEST(PackerDialog, EveryFailureEndsInTheFailureBoxAndTheDialogIsGone)
{
    const QList<FailureCase> cases = {
        {"texture deleted after loading", {}, true, QStringLiteral("Failed to load texture file: ")},
        {"standard exception", []() -> std::unique_ptr<PackerJob> { throw std::runtime_error("disk on fire"); }, false,
         QStringLiteral("disk on fire")},
        {"anything else", []() -> std::unique_ptr<PackerJob> { throw 42; }, false,
         QStringLiteral("An unknown error occurred.")},
        {"stopped", []() -> std::unique_ptr<PackerJob> { throw RunStopped(); }, false,
         QStringLiteral("The packing run was stopped"), true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString folder = copyFixtureFolder(QStringLiteral("blender_cube_png"),
                                                 temp.filePath(QStringLiteral("in")));
        auto project = cubeProject(folder + QStringLiteral("/blender_cube_png.fbx"),
                                   temp.filePath(QStringLiteral("out")));
        if (c.deleteTexture) {
            ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/textures/cube_basecolor.png")));
        }

        // The project window the run belongs to, and another one that goes on working.
        vxtest::WindowWithMenu window;
        vxtest::WindowWithMenu other;
        window.show();
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowExposed(&other));

        MessageBoxAnswerer answerer;
        answerer.otherWindow = &other;
        ScriptedPackerDialog dialog(&window);
        dialog.makeJob = c.makeJob;
        packToEnd(dialog, project);

        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen.first().text, QStringLiteral("Failed to pack textures"));
        EXPECT_EQ(answerer.seen.first().title, QStringLiteral("Error"));
        EXPECT_EQ(answerer.seen.first().parent, &window);
        EXPECT_EQ(answerer.seen.first().modality, Qt::WindowModal);
        EXPECT_TRUE(answerer.otherWindowUsable);
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal) << "the run itself holds only its window";
        EXPECT_TRUE(answerer.seen.first().informativeText.startsWith(c.message))
            << answerer.seen.first().informativeText.toStdString();
        EXPECT_FALSE(answerer.progressVisible);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_FALSE(dialog.isRunning());
        EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("out/blender_cube_png.fbx"))));
        // What the window's status bar says of the run.
        EXPECT_FALSE(dialog.report().has_value());
        ASSERT_TRUE(dialog.failure().has_value());
        EXPECT_TRUE(dialog.failure()->startsWith(c.message)) << dialog.failure()->toStdString();
        EXPECT_EQ(dialog.wasStopped(), c.stopped);
    }
}

// A texture found nowhere: the box names the model, the texture as the model stores it and the places
// looked at, so that the user knows what to put where, and names it once.
TEST(PackerDialog, AMissingTextureIsNamedWithItsModelAndThePlacesLookedAt)
{
    QTemporaryDir temp;
    const QString models = temp.filePath(QStringLiteral("models"));
    ASSERT_TRUE(QDir().mkpath(models));
    const QString model = models + QStringLiteral("/crate.fbx");
    ASSERT_TRUE(QFile::copy(vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")), model));
    auto project = cubeProject(model, temp.filePath(QStringLiteral("out")));
    const QString stored = project->graphicsModelFiles(true).first()->scene()->allTextures().first()->origFileName();

    MessageBoxAnswerer answerer;
    PackerDialog dialog(nullptr);
    packToEnd(dialog, project);

    ASSERT_EQ(answerer.seen.size(), 1);
    const QString shown = answerer.seen.first().informativeText;
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Failed to load texture file: "))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(stored
                               + QStringLiteral(" (named by crate.fbx: not found, nor by the folder search for "
                                                "cube_basecolor.png in ")
                               + models + QStringLiteral(" and the folders below them)")))
        << shown.toStdString();
    EXPECT_EQ(shown.count(stored), 1) << shown.toStdString();
    EXPECT_FALSE(dialog.report().has_value());
}

TEST(PackerDialog, EscapeAndTheCloseControlWaitForTheJob)
{
    QTemporaryDir temp;
    auto project = cubeProject(vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")),
                               temp.filePath(QStringLiteral("out")));
    QSemaphore reached;
    QSemaphore goOn;
    ScriptedPackerDialog dialog(nullptr);
    dialog.makeJob = [&]() { return std::make_unique<WaitingJob>(&reached, &goOn); };

    bool stillShownAfterEscape = false;
    bool stillShownAfterClose = false;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, &dialog, [&]() {
        if (!reached.tryAcquire())
            return;
        poke.stop();
        ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCoreApplication::processEvents();
        stillShownAfterEscape = dialog.isVisible();
        dialog.close();
        QCoreApplication::processEvents();
        stillShownAfterClose = dialog.isVisible() && dialog.isRunning();
        goOn.release();
    });
    poke.start(10);
    ProgressRecorder recorder;
    packToEnd(dialog, project);

    EXPECT_TRUE(stillShownAfterEscape);
    EXPECT_TRUE(stillShownAfterClose);
    EXPECT_FALSE(dialog.isRunning());
    EXPECT_FALSE(dialog.isVisible());
    // The run went on to its end.
    ASSERT_FALSE(recorder.shown.isEmpty());
    EXPECT_EQ(recorder.shown.last().text, QStringLiteral("Done!"));
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("out/blender_cube_png.fbx"))));
    // The finished run leaves its report: the packing program's text.
    ASSERT_TRUE(dialog.report().has_value());
    EXPECT_EQ(dialog.report()->headline(),
              QStringLiteral("Wrote 1 atlas and 1 model to %1; pack ratio 2.000. No warnings.")
                  .arg(temp.filePath(QStringLiteral("out"))));
    EXPECT_TRUE(dialog.report()->text().contains(QStringLiteral("sheets: 1 (128x256)\n")))
        << dialog.report()->text().toStdString();
}

// A run with fewer models than the last one into its folder leaves that run's other model and its atlas
// there: the window's summary and report name them.
TEST(PackerDialog, AnEarlierRunsModelLeftInTheFolderIsNamedInTheReport)
{
    QTemporaryDir temp;
    const QString out = temp.filePath(QStringLiteral("out"));
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    auto both = cubeProject(cube, out);
    ASSERT_NE(vxtest::addModel(*both, vxtest::fixtureModel(QStringLiteral("blender_multi_material"))), nullptr);
    std::optional<PackingReport> first;
    {
        PackerDialog dialog(nullptr);
        packToEnd(dialog, both);
        ASSERT_TRUE(dialog.report().has_value()) << dialog.failure().value_or(QString()).toStdString();
        first = dialog.report();
    }
    EXPECT_TRUE(first->earlierModels().isEmpty());

    PackerDialog dialog(nullptr);
    packToEnd(dialog, cubeProject(cube, out));
    ASSERT_TRUE(dialog.report().has_value()) << dialog.failure().value_or(QString()).toStdString();
    EXPECT_TRUE(dialog.report()->headline().endsWith(
        QStringLiteral(" Left from an earlier run: blender_multi_material.fbx. 1 warning (see the report).")))
        << dialog.report()->headline().toStdString();
    // The warning names the model and each atlas of the earlier run it uses.
    const QRegularExpression warning(
        QStringLiteral("^warning: %1 was left in place with (textures/\\d{3}-\\w+\\.png(, )?)+: an earlier packing run "
                       "saved that model there, this run did not$")
            .arg(QRegularExpression::escape(out + QStringLiteral("/blender_multi_material.fbx"))),
        QRegularExpression::MultilineOption);
    const QString text = dialog.report()->text();
    // The pattern holds this run's output folder: it cannot be made once.
    const bool named = warning.match(text).hasMatch(); // clazy:exclude=use-static-qregularexpression
    EXPECT_TRUE(named) << text.toStdString();
    for (const QString& file : filesBelow(out + QStringLiteral("/textures")))
        EXPECT_TRUE(text.contains(QStringLiteral("textures/") + file)) << file.toStdString() << " is not named";
}

// A decal packed into a JPEG atlas loses its transparency: the window's report of the finished run says
// which texture and which atlas, as the packing program does; packed into PNG it keeps it, and nothing is said.
TEST(PackerDialog, TheReportSaysWhichTextureLosesItsTransparencyInAJpegAtlas)
{
    for (const QString& format : {QStringLiteral("jpeg"), QStringLiteral("png")}) {
        SCOPED_TRACE(format.toStdString());
        QTemporaryDir temp;
        auto project = cubeProject(vxtest::fixtureModel(QStringLiteral("blender_psd_texture")),
                                   temp.filePath(QStringLiteral("out")));
        project->outputSettings()->setImageFormat(format);
        PackerDialog dialog(nullptr);
        packToEnd(dialog, project);
        ASSERT_TRUE(dialog.report().has_value());
        const QString text = dialog.report()->text();
        static const QRegularExpression lost(
            QStringLiteral("^warning: atlas textures/[^ ]+\\.jpeg loses the transparency of "
                           "texture file [^\\n]*/decal_rgba_rle\\.psd: JPEG keeps no alpha "
                           "\\(PNG, TIFF and TGA keep it\\)$"),
            QRegularExpression::MultilineOption);
        EXPECT_EQ(text.count(lost), format == QLatin1String("jpeg") ? 1 : 0) << text.toStdString();
    }
}

// A texture copied unchanged is a warning of the run like those printed as "warning: …": the headline
// counts it and the list the window's tool tip shows names it with its reason.
TEST(PackerDialog, ATextureCopiedUnchangedCountsAmongTheRunsWarnings)
{
    QTemporaryDir temp;
    auto project = cubeProject(vxtest::fixtureModel(QStringLiteral("blender_tiling_uv")),
                               temp.filePath(QStringLiteral("out")));
    PackerDialog dialog(nullptr);
    packToEnd(dialog, project);
    ASSERT_TRUE(dialog.report().has_value()) << dialog.failure().value_or(QString()).toStdString();
    const QString headline = dialog.report()->headline();
    EXPECT_TRUE(headline.endsWith(QStringLiteral(" 1 texture copied unchanged. 1 warning (see the report).")))
        << headline.toStdString();
    const QStringList warnings = dialog.report()->warnings();
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("copied unchanged: "))
                && warnings.first().contains(QStringLiteral("(tiling UVs: ")))
        << warnings.first().toStdString();
}

// Qt's raster engine spreads larger fills over the global pool and waits for them: a run that kept every
// pool thread would leave the window unpainted, and its events unhandled, until the packing let go.
TEST(PackerDialog, TheProgressIsShownAndPaintedWhileThePackersWorkersAreBusy)
{
    QTemporaryDir temp;
    auto project = cubeProject(vxtest::fixturePath(QStringLiteral("blender_cube_png/blender_cube_png.fbx")),
                               temp.filePath(QStringLiteral("out")));
    vxtest::WindowWithMenu window;
    window.resize(1200, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSemaphore reached;
    QSemaphore goOn;
    std::atomic<bool> gaveUp{false};
    ScriptedPackerDialog dialog(&window);
    dialog.makeJob = [&]() { return std::make_unique<CrewHoldingJob>(&reached, &goOn, &gaveUp); };

    bool shownWhileHeld = false;
    bool paintedWhileHeld = false;
    QTimer poke;
    QObject::connect(&poke, &QTimer::timeout, &dialog, [&]() {
        if (dialog.labelText() != QStringLiteral("Holding the workers"))
            return;
        poke.stop();
        shownWhileHeld = !gaveUp;
        // The progress bar's lines are among the fills the engine spreads.
        const QPixmap progress = dialog.grab();
        paintedWhileHeld = !progress.isNull() && !gaveUp;
        goOn.release();
    });
    poke.start(10);
    packToEnd(dialog, project);

    EXPECT_TRUE(reached.tryAcquire());
    EXPECT_TRUE(shownWhileHeld) << "the progress reached the window only after the packing let go of the pool";
    EXPECT_TRUE(paintedWhileHeld) << "the progress was painted only after the packing let go of the pool";
    EXPECT_FALSE(gaveUp);
    ASSERT_TRUE(dialog.report().has_value());
}
