// Project open bench: a project of N copies of the small textured cube fixture, all in one folder with
// the texture at the path the models store (so no folder search runs), written as a project file that
// names only the models. Per model count it prints the milliseconds of opening the project (reading
// the file and loading every model into it, as the packing program does), of loading it for a packing
// run (the run's clones of the models and their polygon sets), their sum, the peak memory so far, and
// the sum against that of the first count.
//
//   project_open_bench [N ...]      model counts (default: 1000 4000)

#include "../common/BenchCounts.h"
#include "TestSupport.h"
#include "export/PackerJob.h"
#include "model/project/DataModelReader.h"
#include "model/project/DataModelWriter.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "qel_tools/core/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

using namespace vx;

namespace {

// N models cubeNNNN.fbx in `root`, sharing root/textures/cube_basecolor.png; the project file naming them.
QString makeProject(const QString& root, int count)
{
    const QString model = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString texture = vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png"));
    QDir().mkpath(root + QStringLiteral("/textures"));
    if (!QFile::copy(texture, root + QStringLiteral("/textures/cube_basecolor.png")))
        throw Error(QStringLiteral("cannot copy the texture into %1").arg(root));
    Project project;
    for (int i = 0; i < count; ++i) {
        const QString path = root + QStringLiteral("/cube%1.fbx").arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::copy(model, path))
            throw Error(QStringLiteral("cannot copy the model to %1").arg(path));
        auto* file = new GraphicsModelFile(&project);
        file->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
        project.graphicsModelFilesProp()->addWithoutUndo(file);
    }
    const QString path = root + QStringLiteral("/many.vx3d");
    project.filename()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
    DataModelWriter().writeToFile(&project);
    return path;
}

// Reads the project file and loads its models within the project's budget.
QSharedPointer<Project> openProject(const QString& path)
{
    QSharedPointer<Project> project = DataModelReader().readFromFile(path);
    Project::LoadBudget budget;
    for (GraphicsModelFile* file : project->graphicsModelFiles(true)) {
        budget.checkBefore(file->filename(false));
        if (!file->load(file->filename(false)))
            throw Error(QStringLiteral("cannot load %1").arg(file->filename(false)));
        budget.count(*file);
    }
    return project;
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QList<int> counts = benchcounts::modelCounts(argc, argv, {1000, 4000});

    QTextStream out(stdout);
    out << "models   open ms   load ms  total ms  peak MB  total / first" << Qt::endl;
    qint64 first = 0;
    for (const int count : std::as_const(counts)) {
        QTemporaryDir models;
        try {
            const QString projectFile = makeProject(models.path(), count);
            QElapsedTimer timer;
            timer.start();
            const QSharedPointer<Project> project = openProject(projectFile);
            const qint64 openMs = timer.restart();
            PackerJob job;
            job.cloneModelsAndCollectPolygons(project);
            const qint64 loadMs = timer.elapsed();
            const qint64 total = openMs + loadMs;
            out << qSetFieldWidth(6) << count << qSetFieldWidth(10) << openMs << qSetFieldWidth(10) << loadMs
                << qSetFieldWidth(10) << total << qSetFieldWidth(9) << peakMegabytes() << qSetFieldWidth(0) << "  ";
            if (first > 0)
                out << QString::number(double(total) / double(first), 'f', 2);
            else
                first = total;
            out << Qt::endl;
        } catch (const Error& error) {
            QTextStream(stderr) << error.toString() << Qt::endl;
            return 1;
        }
    }
    return 0;
}
