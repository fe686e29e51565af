// Export progress bench: one packing run of six copies of the textured cube fixture, each with a
// texture of its own of 4096 x 4096 pixels of noise in few colours (slow for zlib at its strongest
// level), at a maximum atlas size of 8192. Prints every progress report of the export phase with its
// time, then the export time and the longest time the progress stood still during it.
//
//   export_progress_bench [FORMAT [FOLDER]]
//
// FORMAT is the image format of the atlases (default: png); with FOLDER the models are written there
// and kept, for runs of the packing program on them.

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
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using namespace vx;

namespace {

constexpr int kModels = 6;
constexpr int kTextureSide = 4096;

QImage noise(int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_RGB32);
    quint32 state = seed;
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | ((state >> 8) & 0x030303u) * 40;
        }
    }
    return image;
}

// Model folders below `root`: mN/cubeN.fbx with mN/textures/cube_basecolor.png.
QStringList makeModels(const QString& root)
{
    const QString model = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    QStringList models;
    for (int i = 0; i < kModels; ++i) {
        const QString folder = root + QStringLiteral("/m%1").arg(i);
        QDir().mkpath(folder + QStringLiteral("/textures"));
        const QString path = folder + QStringLiteral("/cube%1.fbx").arg(i);
        // Quality 100: stored without compression, written at once.
        if (!QFile::copy(model, path)
            || !noise(kTextureSide, 1000u + quint32(i))
                    .save(folder + QStringLiteral("/textures/cube_basecolor.png"), "PNG", 100))
            throw Error(QStringLiteral("cannot write the model into %1").arg(folder));
        models.append(path);
    }
    return models;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString format = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("png");
    QTextStream out(stdout);
    QTemporaryDir temporary;
    const QString models = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QTemporaryDir output;
    try {
        auto project = QSharedPointer<Project>::create();
        project->outputSettings()->setOutputDirectory(output.path());
        project->outputSettings()->setMaxTextureSize(8192);
        project->outputSettings()->setImageFormat(format);
        for (const QString& path : makeModels(models)) {
            auto* file = new GraphicsModelFile(project.data());
            if (!file->load(path))
                throw Error(QStringLiteral("cannot load %1").arg(path));
            project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
        }
        PackerJob job;
        QElapsedTimer clock;
        clock.start();
        qint64 exportStart = -1;
        qint64 last = 0;
        qint64 longest = 0;
        // The job runs on this thread, so each report arrives as it is made.
        QObject::connect(&job, &PackerJob::progress, [&](int percent, const QString& text) {
            const qint64 now = clock.elapsed();
            if (exportStart < 0 && text.startsWith(QLatin1String("Exporting textures"))) {
                exportStart = now;
                last = now;
            }
            if (exportStart < 0)
                return;
            longest = std::max(longest, now - last);
            last = now;
            out << QStringLiteral("%1 s %2% ")
                       .arg(QString::number(double(now - exportStart) / 1000.0, 'f', 2).rightJustified(7),
                            QString::number(percent).rightJustified(3))
                << text << Qt::endl;
        });
        job.run(project);
        out << QStringLiteral("sheets %1, export %2 s, progress stood still for at most %3 s")
                   .arg(QString::number(job.sheets().size()),
                        QString::number(double(job.phaseMilliseconds().value(3)) / 1000.0, 'f', 2),
                        QString::number(double(longest) / 1000.0, 'f', 2))
            << Qt::endl;
    } catch (const Error& error) {
        QTextStream(stderr) << error.toString() << Qt::endl;
        return 1;
    }
    return 0;
}
