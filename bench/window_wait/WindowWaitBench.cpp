// Window wait bench: how long the project window's thread goes without serving its event loop while a
// packing run of many models goes on. The program is started as vellumix3d starts it, on the offscreen
// platform with a home folder of its own; the fixture models of data/fixtures/fbx are taken in turn,
// each copied with its folder into a temporary folder (each copy a folder and a model name of its own), added
// to the launched window, and "Run packer" is clicked. A 10 ms timer of the window's thread records the
// gaps between its ticks through the run; per run the bench prints the run's milliseconds, the longest
// gap, the thread's own CPU milliseconds within that gap (the rest it spent waiting), and how many gaps
// were longer than 50 and 100 ms.
//
//   window_wait_bench [MODELS [RUNS]]      defaults: 44 models, 3 runs
//
// The data folder is the tests' (vxtest::dataDir, or the environment variable
// VX_DATA_DIR).
#include "TestSupport.h"

#include "app/main/ProgramMain.h"
#include "app/sidebars/OutputSidebar.h"
#include "app/window/MainWindow.h"
#include "app/window/Vellumix3DApplication.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "qel_tools/application/GMainWindowRegistry.h"
#include "qel_tools/core/GSettings.h"
#include "qel_tools/property/GUndoStack.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace vx;

namespace {

// Every fixture model, as the path below the fixture folder, sorted.
QStringList fixtureModels()
{
    const QString root = vxtest::dataPath(QStringLiteral("fixtures/fbx"));
    QStringList models;
    QDirIterator it(root, {QStringLiteral("*.fbx"), QStringLiteral("*.FBX")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        models.append(QDir(root).relativeFilePath(it.next()));
    std::sort(models.begin(), models.end());
    return models;
}

bool copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(file, target))
            return false;
    }
    return true;
}

// `count` models below root, the fixture models in turn, each copy with its fixture's folder (and the
// textures in it) and a model name of its own, so that no two outputs share a name. Empty on a failure.
QStringList makeModels(const QString& root, int count)
{
    const QStringList fixtures = fixtureModels();
    QStringList models;
    for (int i = 0; i < count && !fixtures.isEmpty(); ++i) {
        const QString& fixture = fixtures.at(i % fixtures.size());
        const QString top = fixture.section(QLatin1Char('/'), 0, 0);
        const QString folder =
            root + QStringLiteral("/%1_%2").arg(QString::number(i).rightJustified(3, QLatin1Char('0')), top);
        if (!copyFolder(vxtest::dataPath(QStringLiteral("fixtures/fbx/") + top), folder))
            return {};
        const QFileInfo copied(root + QLatin1Char('/') + QFileInfo(folder).fileName() + fixture.mid(top.size()));
        const QString renamed = copied.path()
                                + QStringLiteral("/%1_%2.fbx").arg(copied.completeBaseName(), QString::number(i));
        if (!QFile::rename(copied.filePath(), renamed))
            return {};
        models.append(renamed);
    }
    return models;
}

qint64 threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The gaps between the ticks of a 10 ms timer of the calling thread.
class GapRecorder : public QObject
{
public:
    GapRecorder()
    {
        mTimer.setTimerType(Qt::PreciseTimer);
        connect(&mTimer, &QTimer::timeout, this, &GapRecorder::tick);
    }
    void start()
    {
        mWall.start();
        mLastWall = 0;
        mLastCpu = threadCpuNanoseconds();
        mTimer.start(10);
    }
    void stop() { mTimer.stop(); }

    qint64 longestNs = 0;
    qint64 longestCpuNs = 0;
    int over50 = 0;
    int over100 = 0;

private:
    void tick()
    {
        const qint64 wall = mWall.nsecsElapsed();
        const qint64 cpu = threadCpuNanoseconds();
        const qint64 gap = wall - mLastWall;
        if (gap > longestNs) {
            longestNs = gap;
            longestCpuNs = cpu - mLastCpu;
        }
        over50 += gap > 50000000 ? 1 : 0;
        over100 += gap > 100000000 ? 1 : 0;
        mLastWall = wall;
        mLastCpu = cpu;
    }

    QTimer mTimer;
    QElapsedTimer mWall;
    qint64 mLastWall = 0;
    qint64 mLastCpu = 0;
};

int bench(int modelCount, int runs)
{
    GSettings settings;
    settings.setAutoUpdatesEnabled(false);
    for (const char* key : {"services/baseUrl", "services/secureUrl", "metrics/endpoint"})
        settings.setValue(QString::fromLatin1(key), QStringLiteral("http://127.0.0.1:9"));

    QTemporaryDir work;
    const QStringList models = makeModels(work.path(), modelCount);
    if (models.isEmpty()) {
        std::fprintf(stderr, "cannot copy the fixture models; set VX_DATA_DIR to the data folder\n");
        return 1;
    }
    if (!QTest::qWaitFor([] {
            const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
            return !windows.isEmpty() && windows.first()->isVisible();
        })) {
        std::fprintf(stderr, "no project window\n");
        return 1;
    }
    auto* window = qobject_cast<MainWindow*>(theMainWindowRegistry()->windows().first());
    QSignalSpy added(window, &MainWindow::modelsAdded);
    window->addModels(models);
    if (added.isEmpty() && !added.wait(120000)) {
        std::fprintf(stderr, "the models were not added\n");
        return 1;
    }
    QPushButton* run = nullptr;
    for (QPushButton* button : window->findChild<OutputSidebar*>()->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("Run packer"))
            run = button;
    }
    if (!run) {
        std::fprintf(stderr, "no \"Run packer\" button\n");
        return 1;
    }

    std::printf("%d models, %d runs\n", modelCount, runs);
    std::printf("run   run ms  longest gap ms  of it on CPU ms  gaps > 50 ms  gaps > 100 ms\n");
    for (int i = 0; i < runs; ++i) {
        const QString output = work.filePath(QStringLiteral("out%1").arg(i));
        window->project()->outputSettings()->setOutputDirectory(output);
        GapRecorder gaps;
        QElapsedTimer timer;
        timer.start();
        gaps.start();
        // Returns once the run has ended and its dialog has closed.
        QTest::mouseClick(run, Qt::LeftButton);
        gaps.stop();
        const qint64 runMs = timer.elapsed();
        if (QDir(output).entryList(QDir::Files).isEmpty()) {
            std::fprintf(stderr, "run %d wrote nothing\n", i + 1);
            return 1;
        }
        std::printf("%3d %8lld %15.1f %16.1f %13d %14d\n", i + 1, runMs, double(gaps.longestNs) / 1e6,
                    double(gaps.longestCpuNs) / 1e6, gaps.over50, gaps.over100);
        std::fflush(stdout);
    }
    // Nothing to save: the program quits without asking.
    window->project()->undoStack()->setClean();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int modelCount = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 44;
    const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_PLATFORMTHEME", "");
    // The offscreen platform's own screen would shrink the window.
    vxtest::useOffscreenDesktopScreen(home.path());
    qputenv("HOME", home.path().toUtf8());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(folder, (home.path() + QLatin1Char('/') + QString::fromLatin1(folder)).toUtf8());

    // The program reads its own command line: it gets none of the bench's.
    int programArgc = 1;
    return runVellumix3D(programArgc, argv, [&](Vellumix3DApplication& application) {
        const int status = bench(modelCount, runs);
        application.closeAllWindowsAndQuit();
        return status;
    });
}
