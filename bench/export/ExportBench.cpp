// Export bench: whole packing runs over N copies of the small textured cube fixture, each model in a
// folder of its own with its own texture file, so that a run has N models and N distinct textures.
// Prints per model count the milliseconds of each phase (load, prepare, pack, export) and the export
// time against that of the previous count.
//
//   export_bench [N ...]      model counts (default: 250 500 1000 2000)

#include "../common/BenchCounts.h"
#include "TestSupport.h"
#include "export/PackerJob.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "qel_tools/core/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

using namespace vx;

namespace {

// N model folders below `root`, mNNNN/cubeNNNN.fbx with mNNNN/textures/cube_basecolor.png.
QStringList makeModels(const QString& root, int count)
{
    const QString model = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString texture = vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png"));
    QStringList models;
    for (int i = 0; i < count; ++i) {
        const QString folder = root + QStringLiteral("/m%1").arg(i, 4, 10, QLatin1Char('0'));
        QDir().mkpath(folder + QStringLiteral("/textures"));
        const QString path = folder + QStringLiteral("/cube%1.fbx").arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::copy(model, path) || !QFile::copy(texture, folder + QStringLiteral("/textures/cube_basecolor.png")))
            throw Error(QStringLiteral("cannot copy the fixture into %1").arg(folder));
        models.append(path);
    }
    return models;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QList<int> counts = benchcounts::modelCounts(argc, argv, {250, 500, 1000, 2000});

    QTextStream out(stdout);
    out << "models   load ms  prepare ms  pack ms  export ms  export / previous" << Qt::endl;
    qint64 previous = 0;
    for (const int count : std::as_const(counts)) {
        QTemporaryDir models;
        QTemporaryDir output;
        try {
            auto project = QSharedPointer<Project>::create();
            project->outputSettings()->setOutputDirectory(output.path());
            project->outputSettings()->setMaxTextureSize(4096);
            for (const QString& path : makeModels(models.path(), count)) {
                auto* file = new GraphicsModelFile(project.data());
                if (!file->load(path))
                    throw Error(QStringLiteral("cannot load %1").arg(path));
                project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
            }
            PackerJob job;
            job.run(project);
            const QList<qint64> ms = job.phaseMilliseconds();
            const qint64 exportMs = ms.value(3);
            out << qSetFieldWidth(6) << count << qSetFieldWidth(10) << ms.value(0) << qSetFieldWidth(12) << ms.value(1)
                << qSetFieldWidth(9) << ms.value(2) << qSetFieldWidth(11) << exportMs << qSetFieldWidth(0) << "  ";
            if (previous > 0)
                out << QString::number(double(exportMs) / double(previous), 'f', 2);
            out << Qt::endl;
            previous = exportMs;
        } catch (const Error& error) {
            QTextStream(stderr) << error.toString() << Qt::endl;
            return 1;
        }
    }
    return 0;
}
