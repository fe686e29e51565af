// How large the atlases of single-model runs come out against their source textures: one packing run per
// FBX model of data/fixtures/fbx, into a temporary folder, and the median pack ratio of the runs
// that made a sheet.
//
//   atlas_ratio_bench [--mesh-distance N] [--max-size N]      defaults as a new project: 8 and 2048
//
// The data folder is the tests' (vxtest::dataDir: data/ in the source tree,
// or the environment variable VX_DATA_DIR). One line per model: the distinct source textures on the
// sheets (count and area), the sheets and their atlases (count and area), the pack ratio, the islands'
// area, and per sheet its size against the box its islands span and the box they need with the mesh
// distance kept between them and to the edges; a run that made no sheet says why (copied, left alone).
#include "TestSupport.h"

#include "export/Exporter.h"
#include "export/PackedSheet.h"
#include "export/PackerJob.h"
#include "model/project/OutputSettings.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"
#include "model/scene/Mesh.h"
#include "model/scene/Scene.h"
#include "packing_model/ShapesToPackTogether.h"
#include "qel_tools/core/Error.h"

#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace vx;

namespace {

QString sizeText(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(QString::number(size.width()), QString::number(size.height()));
}

// Why a run made no sheet: its textures were copied (tiling UVs), its meshes were left alone, or it has
// nothing textured.
QString nothingPacked(const PackerJob& job, const QSharedPointer<Project>& project)
{
    QStringList reasons;
    for (const ShapesToPackTogetherPtr& bucket : job.shapeSets()) {
        if (!bucket->isPackable()) {
            reasons.append(QStringLiteral("textures copied (tiling UVs)"));
            break;
        }
    }
    for (const GraphicsModelFile* file : project->graphicsModelFiles(true)) {
        for (Mesh* mesh : file->scene() ? file->scene()->meshes() : QList<Mesh*>()) {
            if (mesh->isBlocked()) {
                reasons.append(QStringLiteral("meshes left alone (") + mesh->errorMessages().join(QStringLiteral("; "))
                               + QLatin1Char(')'));
                break;
            }
        }
    }
    return reasons.isEmpty() ? QStringLiteral("no textured mesh") : reasons.join(QStringLiteral(", "));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int meshDistance = 8;
    int maxSize = 2048;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--mesh-distance") == 0) {
            meshDistance = std::atoi(argv[++i]);
        } else if (i + 1 < argc && std::strcmp(argv[i], "--max-size") == 0) {
            maxSize = std::atoi(argv[++i]);
        } else {
            const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
            std::fprintf(help ? stdout : stderr, "usage: atlas_ratio_bench [--mesh-distance N] [--max-size N]\n");
            return help ? 0 : 2;
        }
    }

    QStringList models;
    QDirIterator it(vxtest::dataDir() + QStringLiteral("/fixtures/fbx"),
                    {QStringLiteral("*.fbx"), QStringLiteral("*.FBX")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        models.append(it.next());
    std::sort(models.begin(), models.end());
    if (models.isEmpty()) {
        std::fprintf(stderr, "no fixture models found; set VX_DATA_DIR to the data folder\n");
        return 1;
    }
    std::printf("mesh distance %d px, maximum size %d px\n", meshDistance, maxSize);

    QList<double> ratios;
    for (const QString& model : models) {
        QTemporaryDir output;
        auto project = QSharedPointer<Project>::create();
        project->outputSettings()->setOutputDirectory(output.path());
        project->outputSettings()->setMaxTextureSize(maxSize);
        project->outputSettings()->setMeshDistance(meshDistance);
        auto* file = new GraphicsModelFile(project.data());
        const QString name = QFileInfo(model).completeBaseName();
        if (!file->load(model)) {
            delete file;
            std::printf("%s: failed to load\n", qPrintable(name));
            continue;
        }
        project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
        PackerJob job;
        try {
            job.run(project);
        } catch (const Error& error) {
            std::printf("%s: %s\n", qPrintable(name), qPrintable(error.toString()));
            continue;
        }
        const QList<PackedTextureSet> sheets = job.sheets();
        if (sheets.isEmpty()) {
            std::printf("%s: no sheet: %s\n", qPrintable(name), qPrintable(nothingPacked(job, project)));
            continue;
        }
        int sources = 0;
        int atlases = 0;
        double islands = 0.0;
        QStringList sheetTexts;
        for (const PackedTextureSet& sheet : sheets) {
            const PackedSheet::IslandUse use = PackedSheet::islandUse(sheet, meshDistance);
            islands += use.area;
            atlases += int(sheet.outputTextureTypes().size());
            sheetTexts.append(
                QStringLiteral("%1 (islands %2, need %3)")
                    .arg(sizeText(PackedSheet::sheetSize(sheet)), sizeText(use.bounds.size()), sizeText(use.extent)));
        }
        QSet<QString> files;
        for (const PackedTextureSet& sheet : sheets)
            files.unite(PackedSheet::sourceFiles(sheet));
        sources = int(files.size());
        const Exporter::PackAreas areas = job.packAreas();
        const double ratio = Exporter::ratio(double(areas.atlas), double(areas.source));
        ratios.append(ratio);
        std::printf("%s: sources %d, %lld px; sheets %lld, %d atlases, %lld px; ratio %.3f; islands %.0f px; %s\n",
                    qPrintable(name), sources, static_cast<long long>(areas.source),
                    static_cast<long long>(sheets.size()), atlases, static_cast<long long>(areas.atlas), ratio, islands,
                    qPrintable(sheetTexts.join(QStringLiteral(", "))));
    }
    if (ratios.isEmpty()) {
        std::printf("no run made a sheet\n");
        return 0;
    }
    std::sort(ratios.begin(), ratios.end());
    const qsizetype n = ratios.size();
    const double median = n % 2 == 1 ? ratios.at(n / 2) : 0.5 * (ratios.at(n / 2 - 1) + ratios.at(n / 2));
    const auto above = std::count_if(ratios.begin(), ratios.end(), [](double r) { return r > 1.0; });
    std::printf("runs with sheets %lld of %lld; median ratio %.3f; above 1: %lld\n", static_cast<long long>(n),
                static_cast<long long>(models.size()), median, static_cast<long long>(above));
    return 0;
}
