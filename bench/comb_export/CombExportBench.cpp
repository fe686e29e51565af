// Comb export bench: whole packing runs of one model on a texture of 4,096 texels a side, whose face is a
// comb: a spine with teeth a quarter of a texel wide, a quarter of a texel apart and 1,024 texels long.
// Either the comb lies over a quad that holds it (the shape is the quad, the comb a face it moves), or it
// is a face of its own (the shape is the comb). Each is run with many teeth and with one. Prints the
// milliseconds of each phase, the export phase of the many-toothed comb against the one-toothed one, and
// a digest of the atlases' texels, by which two builds' outputs are compared.
//
//   comb_export_bench [TEETH]      teeth of the many-toothed comb (default 4096)

#include "PolygonModel.h"
#include "export/PackerJob.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "qel_tools/core/Error.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

using namespace vx;

namespace {

constexpr int kTexturePixels = 4096;

// The comb in (u, v): its spine along the bottom of the quad, its teeth rising from it, each half as
// wide as the distance from one tooth to the next. Counter-clockwise.
QPolygonF comb(int teeth)
{
    constexpr double left = 0.25;
    constexpr double right = 0.75;
    constexpr double bottom = 0.3;
    constexpr double spine = 0.35;
    constexpr double top = 0.6;
    const double period = (right - left) / teeth;
    QPolygonF polygon({{left, bottom}, {right, bottom}, {right, spine}});
    for (int k = teeth - 1; k >= 0; --k) {
        const double from = left + k * period;
        const double to = from + period / 2;
        polygon << QPointF(to, spine) << QPointF(to, top) << QPointF(from, top) << QPointF(from, spine);
    }
    return polygon;
}

QByteArray atlasDigest(const QString& folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QDirIterator it(folder, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    for (const QString& file : std::as_const(files)) {
        const QImage image = QImage(file).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            hash.addData(QByteArrayView(image.constScanLine(y), image.width() * 4));
    }
    return hash.result().toHex().left(16);
}

struct Run
{
    QList<qint64> ms;
    QByteArray digest;
};

Run run(int teeth, bool overQuad)
{
    QTemporaryDir folder;
    QTemporaryDir output;
    QList<QPolygonF> faces{comb(teeth)};
    if (overQuad)
        faces.prepend(QPolygonF({{0.2, 0.25}, {0.8, 0.25}, {0.8, 0.65}, {0.2, 0.65}}));
    const QString path = vxtest::writePolygonModel(folder.path(), QStringLiteral("comb"), faces, kTexturePixels);
    if (path.isEmpty())
        throw Error(QStringLiteral("cannot write the model into %1").arg(folder.path()));
    auto project = QSharedPointer<Project>::create();
    project->outputSettings()->setOutputDirectory(output.path());
    project->outputSettings()->setMaxTextureSize(kTexturePixels);
    auto* file = new GraphicsModelFile(project.data());
    if (!file->load(path))
        throw Error(QStringLiteral("cannot load %1").arg(path));
    project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
    PackerJob job;
    job.run(project);
    return {job.phaseMilliseconds(), atlasDigest(output.path())};
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int many = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 4096;

    QTextStream out(stdout);
    out << "comb            teeth  prepare ms  pack ms  export ms  atlas digest" << Qt::endl;
    try {
        for (const bool overQuad : {true, false}) {
            qint64 oneTooth = 0;
            for (const int teeth : {1, many}) {
                const Run r = run(teeth, overQuad);
                out << qSetFieldWidth(14) << Qt::left << (overQuad ? "over a quad" : "its own shape") << Qt::right
                    << qSetFieldWidth(7) << teeth << qSetFieldWidth(12) << r.ms.value(1) << qSetFieldWidth(9)
                    << r.ms.value(2) << qSetFieldWidth(11) << r.ms.value(3) << qSetFieldWidth(0) << "  " << r.digest
                    << Qt::endl;
                if (teeth == 1)
                    oneTooth = r.ms.value(3);
                else
                    out << "  export of " << teeth << " teeth / one tooth: "
                        << QString::number(double(r.ms.value(3)) / double(std::max<qint64>(1, oneTooth)), 'f', 2)
                        << (overQuad ? " (goal: at most 1.50)" : " (goal: at most 3.00)") << Qt::endl;
            }
        }
    } catch (const Error& error) {
        QTextStream(stderr) << error.toString() << Qt::endl;
        return 1;
    }
    return 0;
}
