// Whole packing runs on fixture models: atlases on disk, saved models that re-import with their UVs
// inside the atlases and reading the source texels, progress and failures.
#include "ExportTestSupport.h"
#include "HostileNames.h"

#include "export/Exporter.h"
#include "export/OutputFiles.h"
#include "export/PackerJob.h"
#include "export/RunStopped.h"
#include "model/project/OutputSettings.h"
#include "model/scene/Material.h"
#include "model/scene/SceneFbx.h"
#include "model/scene/Texture.h"
#include "model/scene/TextureFbx.h"
#include "platform/fbx/FbxDocument.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"
#include "qel_tools/core/FileTools.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/image/ImageCache.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace vx;

using namespace exporttest;

namespace {

QList<PolygonList*> listsOf(GraphicsModelFile* file)
{
    QList<PolygonList*> lists;
    for (Mesh* mesh : file->scene()->meshes())
        lists += mesh->polygonLists();
    return lists;
}

bool isPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// One whole packing run on a fixture model.
struct RunCase
{
    const char* name;   // test name
    const char* folder; // fixture folder
    const char* file;   // model file inside the folder
    int maxSize;        // maximum atlas size: small where that keeps the run short and the check meaningful
    // The message that blocks every mesh of the model, so that nothing is packed; nullptr when it packs.
    const char* blocked = nullptr;
};

void PrintTo(const RunCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string caseName(const ::testing::TestParamInfo<RunCase>& info)
{
    return info.param.name;
}

QString modelOf(const RunCase& c)
{
    return vxtest::fixturePath(QString::fromLatin1(c.folder) + QLatin1Char('/') + QString::fromLatin1(c.file));
}

// The FBX version our layer reads from a saved model, 0 when it has none.
int fbxVersion(GraphicsModelFile* file)
{
    auto* scene = dynamic_cast<SceneFbx*>(file->scene());
    return scene && scene->fbxScene() ? scene->fbxScene()->version() : 0;
}

// Decoded images of a run, by path, as 32-bit ARGB.
class Images
{
public:
    const QImage& operator[](const QString& path)
    {
        auto it = mImages.find(path);
        if (it == mImages.end())
            it = mImages.insert(path, ImageCache::loadImage(path).convertToFormat(QImage::Format_ARGB32));
        return *it;
    }

private:
    QHash<QString, QImage> mImages;
};

// A UV point moved into the texture as a repeating texture reads it. Every fixture that tiles uses the
// default wrap mode (repeat); clamping appears only in files whose UVs stay inside the texture.
QPointF wrapped(const QPointF& uv)
{
    return QPointF(uv.x() - std::floor(uv.x()), uv.y() - std::floor(uv.y()));
}

const QRegularExpression& atlasName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{3,}-"));
    return pattern;
}

// Runs the packer on models into `output` and checks the progress it reports; false when the run
// failed.
bool runPacking(const QStringList& models, const QTemporaryDir& output, int maxSize, bool embedMedia)
{
    const QSharedPointer<Project> project = projectWith(models, output.path(), maxSize);
    project->outputSettings()->setEmbedMedia(embedMedia);
    PackerJob job;
    QSignalSpy spy(&job, &PackerJob::progress);
    try {
        job.run(project);
    } catch (const Error& error) {
        ADD_FAILURE() << error.toString().toStdString();
        return false;
    }

    // Progress never goes back and ends with "Done!".
    EXPECT_GE(spy.size(), 4);
    for (int i = 1; i < spy.size(); ++i)
        EXPECT_GE(spy.at(i).at(0).toInt(), spy.at(i - 1).at(0).toInt()) << i;
    EXPECT_EQ(spy.last().at(0).toInt(), 100);
    EXPECT_EQ(spy.last().at(1).toString(), QStringLiteral("Done!"));

    // Through the export every atlas written is reported as it is made and encoded, in whole percents
    // of its own that only rise, up to the whole atlas, within 90 to 99 percent of the run.
    static const QRegularExpression atlasProgress(
        QStringLiteral("^Exporting textures\\.\\.\\. \\((\\d+)/(\\d+) ([^,]+), (\\d+)%\\)$"));
    QMap<QString, QList<int>> shares;
    for (const QList<QVariant>& report : std::as_const(spy)) {
        const QRegularExpressionMatch match = atlasProgress.match(report.at(1).toString());
        if (!match.hasMatch())
            continue;
        EXPECT_GE(report.at(0).toInt(), 90);
        EXPECT_LE(report.at(0).toInt(), 99);
        shares[match.captured(3)].append(match.captured(4).toInt());
    }
    QStringList atlases;
    for (const QString& file : job.writtenFiles()) {
        const QString name = QFileInfo(file).fileName();
        if (atlasName().match(name).hasMatch())
            atlases.append(name);
    }
    atlases.sort();
    EXPECT_EQ(QStringList(shares.keys()), atlases);
    for (auto it = shares.cbegin(); it != shares.cend(); ++it) {
        // The encoding moves the atlas's share with every row, up to a percent a row.
        const int rows = QImageReader(output.filePath(QStringLiteral("textures/") + it.key())).size().height();
        EXPECT_GE(it.value().size(), std::min(50, rows / 2)) << it.key().toStdString() << " of " << rows << " rows";
        EXPECT_EQ(it.value().last(), 100) << it.key().toStdString();
        for (int i = 1; i < it.value().size(); ++i)
            EXPECT_GT(it.value().at(i), it.value().at(i - 1)) << it.key().toStdString();
    }
    return true;
}

QString savedModelOf(const QString& model, const QTemporaryDir& output)
{
    return output.filePath(QFileInfo(model).fileName());
}

const QRegularExpression& copyName()
{
    static const QRegularExpression pattern(QStringLiteral("^u\\d{3,}-"));
    return pattern;
}

// Outputs of a run: atlases of power-of-two sizes within the maximum, and copies of unpackable
// textures.
QStringList checkOutputs(const QTemporaryDir& output, int maxSize)
{
    const QDir textures(output.filePath(QStringLiteral("textures")));
    const QStringList outputs = textures.entryList(QDir::Files);
    for (const QString& name : outputs) {
        if (!atlasName().match(name).hasMatch())
            continue;
        const QSize size = QImageReader(textures.filePath(name)).size();
        EXPECT_TRUE(isPowerOfTwo(size.width()) && isPowerOfTwo(size.height())) << name.toStdString();
        EXPECT_LE(std::max(size.width(), size.height()), maxSize) << name.toStdString();
    }
    return outputs;
}

// A saved model against its source: it re-imports with our layer, and with assimp for FBX 7.x; its
// textures name files that exist; every polygon list either reads an atlas at UVs inside it, or a copy
// of its texture at unchanged UVs; and at sample points the texel read is the source's.
void checkSavedModel(const QString& model, const QTemporaryDir& output, const char* blocked)
{
    const QString savedPath = savedModelOf(model, output);
    const QString textures = QDir(output.filePath(QStringLiteral("textures"))).absolutePath();
    Project sourceProject;
    const QSharedPointer<GraphicsModelFile> source = loadModel(sourceProject, model);
    Project savedProject;
    const QSharedPointer<GraphicsModelFile> saved = loadModel(savedProject, savedPath);
    ASSERT_TRUE(source && saved) << savedPath.toStdString();
    if (blocked) {
        EXPECT_TRUE(source->allErrorMessages().contains(QString::fromLatin1(blocked)))
            << source->allErrorMessages().join(QStringLiteral(" / ")).toStdString();
    }
    // assimp 5.2 refuses FBX 6.x input as well ("unsupported, old format version"): only our layer
    // reads those back.
    if (fbxVersion(saved.data()) >= 7000) {
        const vxtest::AssimpInfo info = vxtest::assimpInfo(savedPath);
        EXPECT_TRUE(info.ok) << info.output.right(600).toStdString();
    }

    // Every texture names a file, except procedural maps, which have none to name.
    const QList<Texture*> sourceTextures = source->scene()->allTextures();
    const QList<Texture*> savedTextures = saved->scene()->allTextures();
    ASSERT_EQ(sourceTextures.size(), savedTextures.size());
    for (qsizetype t = 0; t < savedTextures.size(); ++t) {
        const QString name = savedTextures.at(t)->fileName(false);
        if (sourceTextures.at(t)->fileName(false).isEmpty())
            EXPECT_TRUE(name.isEmpty()) << name.toStdString();
        else
            EXPECT_TRUE(QFileInfo::exists(name)) << name.toStdString();
    }

    const QList<PolygonList*> before = listsOf(source.data());
    const QList<PolygonList*> after = listsOf(saved.data());
    ASSERT_EQ(before.size(), after.size());
    if (blocked)
        return;
    ASSERT_FALSE(after.isEmpty());

    Images images;
    for (int l = 0; l < after.size(); ++l) {
        Material* oldMaterial = before.at(l)->material();
        Material* newMaterial = after.at(l)->material();
        ASSERT_TRUE(oldMaterial && newMaterial);
        const QList<QPolygonF> oldPolygons = before.at(l)->polygons();
        const QList<QPolygonF> newPolygons = after.at(l)->polygons();
        ASSERT_EQ(oldPolygons.size(), newPolygons.size());
        for (const QString& type : oldMaterial->textureTypes()) {
            Texture* oldTexture = oldMaterial->textureByType(type);
            Texture* newTexture = newMaterial->textureByType(type);
            ASSERT_TRUE(oldTexture && newTexture) << type.toStdString();
            if (oldTexture->fileName(false).isEmpty())
                continue;
            // The texture points at an output of the run: an atlas or a copy.
            const QString outputPath = OutputFiles::normalizedPath(newTexture->fileName(false));
            ASSERT_TRUE(OutputFiles::isInsideFolder(outputPath, textures)) << outputPath.toStdString();
            ASSERT_TRUE(QFileInfo::exists(outputPath)) << outputPath.toStdString();
            const bool copy = copyName().match(QFileInfo(outputPath).fileName()).hasMatch();
            const QImage& output = images[outputPath];
            const QImage& texels = images[oldTexture->fileName(false)];
            ASSERT_FALSE(output.isNull() || texels.isNull()) << outputPath.toStdString();
            if (copy) {
                // An unpackable texture is copied as it is.
                QFile a(outputPath);
                QFile b(oldTexture->fileName(false));
                ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
                EXPECT_TRUE(a.readAll() == b.readAll()) << outputPath.toStdString();
            }
            int checked = 0;
            int differing = 0;
            for (int i = 0; i < newPolygons.size(); ++i) {
                ASSERT_EQ(oldPolygons.at(i).size(), newPolygons.at(i).size()) << "list " << l << " polygon " << i;
                for (int k = 0; k < newPolygons.at(i).size(); ++k) {
                    const QPointF uv = newPolygons.at(i).at(k);
                    if (copy) {
                        // The UVs of an unpackable polygon stay as they were.
                        const QPointF was = oldPolygons.at(i).at(k);
                        ASSERT_NEAR(uv.x(), was.x(), 1e-9) << "list " << l << " polygon " << i;
                        ASSERT_NEAR(uv.y(), was.y(), 1e-9) << "list " << l << " polygon " << i;
                    } else {
                        ASSERT_TRUE(uv.x() >= -1e-6 && uv.x() <= 1 + 1e-6 && uv.y() >= -1e-6 && uv.y() <= 1 + 1e-6)
                            << "list " << l << " polygon " << i;
                    }
                }
                const QList<QPointF> newPoints = samplePoints(newPolygons.at(i));
                const QList<QPointF> oldPoints = samplePoints(oldPolygons.at(i));
                for (int s = 0; s < newPoints.size(); ++s) {
                    const QPointF oldPoint = wrapped(oldPoints.at(s));
                    const QPointF newPoint = wrapped(newPoints.at(s));
                    if (onTexelEdge(oldPoint, texels.size()) || onTexelEdge(newPoint, output.size()))
                        continue;
                    ++checked;
                    // Colour channels: where the source is fully transparent the atlas may keep
                    // another colour under zero alpha.
                    const QRgb want = texels.pixel(texelAt(oldPoint, texels.size()));
                    const QRgb got = output.pixel(texelAt(newPoint, output.size()));
                    if (qAlpha(want) == 0 ? qAlpha(got) != 0 : got != want)
                        ++differing;
                }
            }
            // Only samples on a shape's outermost pixel ring may differ.
            EXPECT_LE(differing * 20, checked)
                << "list " << l << " " << type.toStdString() << ": " << differing << " of " << checked;
        }
    }
}

class PackingRun : public ::testing::TestWithParam<RunCase>
{
};

TEST_P(PackingRun, AtlasesAndSavedModelsReadTheSourceTexels)
{
    const RunCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(runPacking({modelOf(c)}, dir, c.maxSize, false));
    const QStringList outputs = checkOutputs(dir, c.maxSize);
    // A model with nothing to pack gets copies of its textures, and no atlas.
    const bool anyAtlas = std::any_of(outputs.begin(), outputs.end(),
                                      [](const QString& name) { return atlasName().match(name).hasMatch(); });
    if (c.blocked) {
        EXPECT_FALSE(anyAtlas) << outputs.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_FALSE(outputs.isEmpty());
    checkSavedModel(modelOf(c), dir, c.blocked);

    // Moved elsewhere as a whole, the output still finds its atlases and copies by their relative names.
    QTemporaryDir elsewhere;
    const QString moved = elsewhere.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(dir.path(), moved));
    Project movedProject;
    const QSharedPointer<GraphicsModelFile> saved = loadModel(movedProject, moved + QLatin1Char('/')
                                                                                + QFileInfo(modelOf(c)).fileName());
    ASSERT_TRUE(saved);
    const QString movedTextures = moved + QStringLiteral("/textures");
    // Every texture of the file, packed or not, and those the scene leaves out (inside layered
    // textures, on properties no texture type reads), names a file beside the saved model.
    QStringList named;
    QStringList files;
    for (Texture* texture : saved->scene()->allTextures())
        files.append(texture->fileName(false));
    if (const auto* fbx = dynamic_cast<const SceneFbx*>(saved->scene())) {
        for (const fbxscene::FileTexture* texture : fbx->fbxScene()->fileTextures())
            files.append(texture->fileName());
    }
    for (const QString& file : std::as_const(files)) {
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_TRUE(OutputFiles::isInsideFolder(OutputFiles::normalizedPath(file), movedTextures))
            << file.toStdString();
        named.append(QFileInfo(file).fileName());
    }
    for (const QString& output : outputs)
        EXPECT_TRUE(named.contains(output)) << output.toStdString();
}

// Binary and ASCII files of several writers and versions, embedded media, textures shared by meshes
// and materials, and tiling UVs.
const RunCase kRuns[] = {
    {"blender_cube_png", "blender_cube_png", "blender_cube_png.fbx", 2048},
    {"blender_multi_material", "blender_multi_material", "blender_multi_material.fbx", 2048},
    {"blender_shared_material", "blender_shared_material", "blender_shared_material.fbx", 2048},
    {"blender_embedded_jpg", "blender_embedded_jpg", "blender_embedded_jpg.fbx", 1024},
    {"blender_tiling_uv", "blender_tiling_uv", "blender_tiling_uv.fbx", 1024},
    {"kenney_astronaut_ascii", "kenney_space_kit_astronaut_7300_ascii", "astronaut.fbx", 1024},
    {"kenney_metalTile_ascii", "kenney_space_kit_metalTile_7300_ascii", "metalTile.fbx", 1024},
    // Meshes with two UV sets are not packed; their models are still saved, pointing at their textures.
    {"fbxconv_cube_multi_uv_ascii", "fbxconv_softimage_cube_uv_7300", "Models/cube_multi_uv.fbx", 1024,
     "mesh defines multiple uv sets"},
    {"ufbx_marvelous_quad_ascii", "ufbx_marvelous_quad_7700_ascii", "marvelous_quad_7700_ascii.fbx", 1024},
    {"assimp_box_orphant_embedded_ascii", "assimp_box_orphant_embedded_texture_7500_ascii",
     "box_orphant_embedded_texture.fbx", 1024, "mesh defines multiple uv sets"},
    {"ufbx_maya_textured_cube_6100_ascii", "ufbx_maya_textured_cube_6100_ascii", "maya_textured_cube_6100_ascii.fbx",
     1024},
    {"ufbx_zbrush_d20_binary", "ufbx_zbrush_d20_7500_binary", "zbrush_d20_7500_binary.fbx", 1024},
    {"ufbx_max2009_cube_6100_binary", "ufbx_max2009_cube_texture_6100_binary", "max2009_cube_texture_6100_binary.fbx",
     1024},
    {"ufbx_maya_material_chart_binary", "ufbx_maya_material_chart_7700_binary", "maya_material_chart_7700_binary.fbx",
     1024},
    {"ufbx_maya_shared_textures_6100_binary", "ufbx_maya_shared_textures_6100_binary",
     "maya_shared_textures_6100_binary.fbx", 1024},
    {"assimp_spider_binary", "assimp_spider_7400_binary", "spider.fbx", 2048},
    {"ufbx_blender_293_barbarian_binary", "ufbx_blender_293_barbarian_7400_binary",
     "blender_293_barbarian_7400_binary.fbx", 2048},
    {"ufbx_blender_293_textures_binary", "ufbx_blender_293_textures_7400_binary",
     "blender_293_textures_7400_binary.fbx", 1024},
    {"fbxconv_cube_single_uv_binary", "fbxconv_softimage_cube_uv_7300", "Models/cube_single_uv.fbx", 1024},
    {"fbxconv_3dsmax_textured_6100_binary", "fbxconv_3dsmax_textured_6100_binary", "textured_bin.FBX", 1024},
    {"blender_pbr_channels", "blender_pbr_channels", "blender_pbr_channels.fbx", 1024},
    {"blender_psd_texture", "blender_psd_texture", "blender_psd_texture.fbx", 1024},
    {"blender_two_uvmaps", "blender_two_uvmaps", "blender_two_uvmaps.fbx", 1024, "mesh defines multiple uv sets"},
    // Layered textures (several textures in one material slot) are not packed; they are copied.
    {"ufbx_maya_texture_layers_binary", "ufbx_maya_texture_layers_7500_binary", "maya_texture_layers_7500_binary.fbx",
     1024, "mesh defines multiple uv sets"},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, PackingRun, ::testing::ValuesIn(kRuns), caseName);

// All fixtures packed together into a folder that holds an earlier run of them all, packed in another
// order with another mesh distance: every model in the folder reads its own texels.
TEST(PackingRun, RunOverAnEarlierRunOfAllFixturesLeavesEveryModelTexelExact)
{
    QStringList models;
    for (const RunCase& c : kRuns)
        models.append(modelOf(c));
    QStringList reversed(models.crbegin(), models.crend());
    QTemporaryDir dir;
    ASSERT_TRUE(runPacking(models, dir, 2048, false));
    {
        const QSharedPointer<Project> project = projectWith(reversed, dir.path(), 2048);
        project->outputSettings()->setMeshDistance(3);
        PackerJob job;
        job.run(project);
    }
    for (const RunCase& c : kRuns)
        checkSavedModel(modelOf(c), dir, c.blocked);
    // Nothing of the staging is left, and the first run's outputs are gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("textures")}));
}

// The decal of the PSD model is a flattened document with a fourth channel: its colours are stored as
// they are, not matted against white, and reach the atlas so. Its texel (32, 15) holds (117, 41, 58) at
// alpha 162 (un-matted from white it would become (38, 0, 0)).
TEST(PackingRun, FlattenedPsdReachesTheAtlasWithItsColoursAsStored)
{
    QTemporaryDir dir;
    ASSERT_TRUE(runPacking({vxtest::fixtureModel(QStringLiteral("blender_psd_texture"))}, dir, 1024, false));
    const QRgb stored = qRgba(117, 41, 58, 162);
    QStringList atlases;
    for (const QString& name : checkOutputs(dir, 1024)) {
        const QImage atlas =
            QImage(dir.filePath(QStringLiteral("textures/") + name)).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < atlas.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(atlas.constScanLine(y));
            if (std::find(line, line + atlas.width(), stored) != line + atlas.width()) {
                atlases.append(name);
                break;
            }
        }
    }
    EXPECT_EQ(atlases.size(), 1) << checkOutputs(dir, 1024).join(QLatin1Char(' ')).toStdString();
}

// Models packed together share sheets; each saved model names its own textures and only its own UVs
// moved. A small maximum spreads them over several sheets.
TEST(PackingRun, SeveralModelsShareTheSheets)
{
    const QStringList models = {
        vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
        vxtest::fixtureModel(QStringLiteral("blender_multi_material")),
        vxtest::fixtureModel(QStringLiteral("blender_shared_material")),
        vxtest::fixturePath(QStringLiteral("kenney_space_kit_astronaut_7300_ascii/astronaut.fbx")),
        vxtest::fixturePath(QStringLiteral("ufbx_zbrush_d20_7500_binary/zbrush_d20_7500_binary.fbx")),
        vxtest::fixturePath(QStringLiteral("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx")),
    };
    QTemporaryDir dir;
    const int maxSize = 256;
    ASSERT_TRUE(runPacking(models, dir, maxSize, false));
    const QStringList outputs = checkOutputs(dir, maxSize);
    EXPECT_TRUE(outputs.contains(QStringLiteral("001-Albedo.png"))) << outputs.join(QLatin1Char(' ')).toStdString();
    for (const QString& model : models)
        checkSavedModel(model, dir, nullptr);
}

// Regression: a second run into the folder overwrote the atlases that the first run's models still
// named, so those models read other texels. Each run's models keep their own texels; a model the
// second run saves again replaces the first one's, and its earlier atlases go.
TEST(PackingRun, ModelsOfAnEarlierRunInTheFolderKeepTheirTexels)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString multi = vxtest::fixtureModel(QStringLiteral("blender_multi_material"));
    const QString d20 = vxtest::fixturePath(QStringLiteral("ufbx_zbrush_d20_7500_binary/zbrush_d20_7500_binary.fbx"));
    const QString chart = vxtest::fixturePath(
        QStringLiteral("ufbx_maya_textured_cube_6100_ascii/maya_textured_cube_6100_ascii.fbx"));
    QTemporaryDir dir;
    ASSERT_TRUE(runPacking({cube, multi, d20}, dir, 1024, false));
    const QStringList first = checkOutputs(dir, 1024);
    ASSERT_TRUE(runPacking({d20, chart}, dir, 1024, false));
    for (const QString& model : {cube, multi, d20, chart})
        checkSavedModel(model, dir, nullptr);

    // Every file in the textures folder is named by some model in the folder.
    QSet<QString> named;
    for (const QString& model : {cube, multi, d20, chart}) {
        Project project;
        const QSharedPointer<GraphicsModelFile> saved = loadModel(project, savedModelOf(model, dir));
        ASSERT_TRUE(saved);
        for (Texture* texture : saved->scene()->allTextures())
            named.insert(QFileInfo(texture->fileName(false)).fileName());
    }
    for (const QString& output : checkOutputs(dir, 1024))
        EXPECT_TRUE(named.contains(output)) << output.toStdString();
    EXPECT_FALSE(first.isEmpty());
}

// The names the folder's record gives: its models and the files each names ("textures/NAME").
QMap<QString, QStringList> recordedModels(const QString& folder)
{
    QFile file(folder + QStringLiteral("/.vellumix3d-outputs.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << folder.toStdString();
    const QJsonObject models =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("models")).toObject();
    QMap<QString, QStringList> recorded;
    for (auto it = models.begin(); it != models.end(); ++it) {
        QStringList& files = recorded[it.key()];
        const QJsonArray names = it.value().toArray();
        for (const auto& name : names)
            files.append(name.toString());
        files.sort();
    }
    return recorded;
}

// The outputs in the folder: its files and those of its textures folder ("textures/NAME"), sorted.
QStringList outputsIn(const QString& folder)
{
    QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString& name : QDir(folder + QStringLiteral("/textures")).entryList(QDir::Files))
        files.append(QStringLiteral("textures/") + name);
    files.sort();
    return files;
}

// The models packed twice into one folder: the second run writes the names the first wrote and
// replaces those files, the folder holds what each run lists and no more, and the record names every
// file listed. Gives the record.
QMap<QString, QStringList> checkRepeatedRun(const QStringList& models, int maxSize, bool embedMedia)
{
    QTemporaryDir dir;
    QStringList first;
    for (int run = 0; run < 2; ++run) {
        const QSharedPointer<Project> project = projectWith(models, dir.path(), maxSize);
        project->outputSettings()->setEmbedMedia(embedMedia);
        PackerJob job;
        try {
            job.run(project);
        } catch (const Error& error) {
            ADD_FAILURE() << "run " << run << ": " << error.toString().toStdString();
            return {};
        }
        const QStringList written = job.writtenFiles();
        EXPECT_EQ(outputsIn(dir.path()), written) << "run " << run;
        const QMap<QString, QStringList> record = recordedModels(dir.path());
        QSet<QString> recorded(record.keyBegin(), record.keyEnd());
        for (const QStringList& files : record)
            recorded.unite(QSet<QString>(files.begin(), files.end()));
        for (const QString& file : written)
            EXPECT_TRUE(recorded.contains(file)) << "run " << run << ": " << file.toStdString();
        if (run == 0)
            first = written;
        else
            EXPECT_EQ(written, first);
    }
    return recordedModels(dir.path());
}

// Regression: textures copied unchanged from inside layered textures or from properties no texture
// type reads were written but left out of the record, so the next run took their names for the
// user's files and wrote further copies beside them, three more on every run of the layered model.
TEST_P(PackingRun, RunAgainWritesTheSameNamesAndRecordsEveryFileItLists)
{
    const RunCase& c = GetParam();
    checkRepeatedRun({modelOf(c)}, c.maxSize, false);
}

// Two models naming the same textures of no texture type share one copy of each, with media embedded
// too: the record names the copies with both models, so either can be saved again over them.
TEST(PackingRun, CopiesTwoModelsShareAreRecordedWithBoth)
{
    const QString folder = QStringLiteral("ufbx_maya_texture_layers_7500_binary");
    QTemporaryDir models;
    ASSERT_TRUE(QFile::link(vxtest::fixturePath(folder + QStringLiteral("/textures")),
                            models.filePath(QStringLiteral("textures"))));
    QStringList paths;
    for (const QString& name : {QStringLiteral("a.fbx"), QStringLiteral("b.fbx")}) {
        paths.append(models.filePath(name));
        ASSERT_TRUE(QFile::copy(vxtest::fixturePath(folder + QStringLiteral("/maya_texture_layers_7500_binary.fbx")),
                                paths.last()));
    }
    const QMap<QString, QStringList> record = checkRepeatedRun(paths, 1024, true);
    const QStringList copies = record.value(QStringLiteral("a.fbx"));
    EXPECT_EQ(copies.size(), 5) << copies.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(record.value(QStringLiteral("b.fbx")), copies);
}

// Every file below a folder (hidden ones included) with its bytes.
QHash<QString, QByteArray> snapshot(const QString& folder)
{
    QHash<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        files.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// Regression: a folder held relative (as a project of an earlier version could hold it) was written
// below the current folder while the saved models named "rel/textures/..." from their own folder, and
// the record kept those names, so the same run again left the first run's atlases behind.
TEST(PackingRun, AFolderHeldRelativeIsNamedFromWhereTheFilesAre)
{
    QTemporaryDir dir;
    const QString current = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const std::shared_ptr<void> restore(nullptr, [&current](void*) { QDir::setCurrent(current); });
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString out = dir.filePath(QStringLiteral("rel"));
    QHash<QString, QByteArray> first;
    QStringList firstNames;
    for (int run = 0; run < 2; ++run) {
        const QSharedPointer<Project> project = projectWith({cube}, QString(), 256);
        project->outputSettings()->outputDirectoryProp()->setValueWithoutUndoAndAnnounceChange(
            GFileName(QStringLiteral("rel")));
        PackerJob job;
        EXPECT_NO_THROW(job.run(project));
        const QHash<QString, QByteArray> files = snapshot(out);
        QStringList names = files.keys();
        names.sort();
        if (run == 0) {
            first = files;
            firstNames = names;
        } else {
            EXPECT_EQ(names, firstNames) << "the same run again replaces its own outputs";
        }
    }
    const QByteArray record = first.value(QStringLiteral(".vellumix3d-outputs.json"));
    EXPECT_TRUE(record.contains("\"textures/")) << record.toStdString();
    EXPECT_FALSE(record.contains("rel/")) << record.toStdString();
    // Every name the saved model holds leads from its folder to a file the run wrote.
    QTemporaryDir media;
    const fbxscene::ImportResult read = fbxscene::importScene(out + QStringLiteral("/blender_cube_png.fbx"),
                                                              media.path());
    ASSERT_TRUE(read.scene);
    ASSERT_FALSE(read.scene->fileTextures().isEmpty());
    for (const fbxscene::FileTexture* texture : read.scene->fileTextures()) {
        for (const QString& named : {texture->storedFileName(), texture->relativeFileName()})
            EXPECT_TRUE(first.contains(QDir(out).relativeFilePath(QDir(out).absoluteFilePath(named))))
                << named.toStdString();
    }
}

// Answers "stop" from the given question on.
class StopAfter : public IAbortCheck
{
public:
    explicit StopAfter(int questions)
        : mLeft(questions)
    {
    }
    int shouldAbort() const override { return mLeft-- > 0 ? 0 : 1; }

private:
    mutable int mLeft;
};

// Regression: a run stopped or failing while writing over an earlier output had already removed or
// replaced parts of it. Stopped at every point it asks, or failing at its last step, a run leaves
// the folder byte for byte as the earlier run left it.
TEST(PackingRun, StoppedOrFailedRunLeavesTheEarlierOutputAsItWas)
{
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString d20 = vxtest::fixturePath(QStringLiteral("ufbx_zbrush_d20_7500_binary/zbrush_d20_7500_binary.fbx"));
    const QString tiling = vxtest::fixtureModel(QStringLiteral("blender_tiling_uv"));
    QTemporaryDir dir;
    ASSERT_TRUE(runPacking({cube, d20}, dir, 1024, false));
    const QHash<QString, QByteArray> earlier = snapshot(dir.path());

    bool finished = false;
    int questions = 0;
    for (; !finished; ++questions) {
        ASSERT_LT(questions, 1000);
        const QSharedPointer<Project> project = projectWith({d20, tiling, cube}, dir.path(), 1024);
        StopAfter stop(questions);
        PackerJob job;
        job.setAbortCheck(&stop);
        try {
            job.run(project);
            finished = true;
        } catch (const RunStopped&) {
            EXPECT_TRUE(snapshot(dir.path()) == earlier) << "stopped after " << questions;
        }
    }
    // Each model loaded, each shape packed and each file written were among the points stopped at.
    EXPECT_GE(questions, 15);

    // The last model's output name is taken by a folder: the run fails after everything else is ready.
    QTemporaryDir failing;
    ASSERT_TRUE(runPacking({cube, d20}, failing, 1024, false));
    const QHash<QString, QByteArray> before = snapshot(failing.path());
    ASSERT_TRUE(QDir(failing.path()).mkpath(QStringLiteral("blender_tiling_uv.fbx")));
    const QSharedPointer<Project> project = projectWith({d20, cube, tiling}, failing.path(), 1024);
    PackerJob job;
    EXPECT_THROW(job.run(project), FileError);
    EXPECT_TRUE(snapshot(failing.path()) == before);
}

class EmbeddedPackingRun : public PackingRun
{
};

// With media embedded, every atlas and copy the saved model names travels inside it, once however many
// textures name it: our layer reads each one back from the file (not from the textures folder), and
// assimp counts them.
TEST_P(EmbeddedPackingRun, SavedModelsCarryTheirAtlases)
{
    const RunCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(runPacking({modelOf(c)}, dir, c.maxSize, true));
    const QString savedPath = savedModelOf(modelOf(c), dir);
    const QString texturesFolder = QDir(dir.path() + QStringLiteral("/textures")).absolutePath();

    Project savedProject;
    const QSharedPointer<GraphicsModelFile> saved = loadModel(savedProject, savedPath);
    ASSERT_TRUE(saved);
    auto* scene = dynamic_cast<SceneFbx*>(saved->scene());
    ASSERT_TRUE(scene && scene->fbxScene());

    Images images;
    QSet<QString> outputs;
    QHash<QString, QSet<const fbxscene::Video*>> copies; // the videos that carry each output
    for (Texture* texture : scene->allTextures()) {
        auto* fbx = dynamic_cast<TextureFbx*>(texture);
        ASSERT_TRUE(fbx);
        const QString named = OutputFiles::normalizedPath(fbx->fbxTexture()->storedFileName());
        if (!OutputFiles::isInsideFolder(named, texturesFolder))
            continue;
        outputs.insert(named);
        if (const fbxscene::Video* video = fbx->fbxTexture()->video(); video && video->hasContent())
            copies[named].insert(video);
        // Read from the media the file embeds, and the same image as the output it names.
        const QString readFrom = texture->fileName(false);
        EXPECT_FALSE(OutputFiles::samePath(readFrom, named)) << readFrom.toStdString();
        const QImage& embedded = images[readFrom];
        ASSERT_FALSE(embedded.isNull()) << readFrom.toStdString();
        EXPECT_TRUE(embedded == images[named]) << named.toStdString();
    }
    ASSERT_FALSE(outputs.isEmpty());
    for (const QString& output : std::as_const(outputs))
        EXPECT_EQ(copies.value(output).size(), 1) << output.toStdString();

    int embedded = 0;
    for (const fbxscene::Video* video : scene->fbxScene()->videos())
        embedded += video->hasContent() ? 1 : 0;
    EXPECT_GE(embedded, outputs.size());
    if (scene->fbxScene()->version() >= 7000) {
        const vxtest::AssimpInfo info = vxtest::assimpInfo(savedPath);
        EXPECT_TRUE(info.ok) << info.output.right(600).toStdString();
        EXPECT_EQ(info.embeddedTextures, embedded);
    }
}

// Binary and ASCII, atlases and copies, media embedded before, FBX 6.1 (read back by our layer only).
const RunCase kEmbeddedRuns[] = {
    {"blender_cube_png", "blender_cube_png", "blender_cube_png.fbx", 1024},
    {"blender_embedded_jpg", "blender_embedded_jpg", "blender_embedded_jpg.fbx", 1024},
    {"blender_tiling_uv", "blender_tiling_uv", "blender_tiling_uv.fbx", 1024},
    {"ufbx_marvelous_quad_ascii", "ufbx_marvelous_quad_7700_ascii", "marvelous_quad_7700_ascii.fbx", 1024},
    {"ufbx_maya_textured_cube_6100_ascii", "ufbx_maya_textured_cube_6100_ascii", "maya_textured_cube_6100_ascii.fbx",
     1024},
    {"ufbx_maya_shared_textures_6100_binary", "ufbx_maya_shared_textures_6100_binary",
     "maya_shared_textures_6100_binary.fbx", 1024},
    {"assimp_spider_binary", "assimp_spider_7400_binary", "spider.fbx", 2048},
    {"ufbx_maya_material_chart_binary", "ufbx_maya_material_chart_7700_binary", "maya_material_chart_7700_binary.fbx",
     1024},
    // Several textures of one atlas, each with a video of its own in the file.
    {"blender_multi_material", "blender_multi_material", "blender_multi_material.fbx", 1024},
    {"ufbx_blender_293_barbarian_binary", "ufbx_blender_293_barbarian_7400_binary",
     "blender_293_barbarian_7400_binary.fbx", 2048},
    // Written without any video object: the media to embed need new ones.
    {"kenney_metalTile_ascii", "kenney_space_kit_metalTile_7300_ascii", "metalTile.fbx", 1024},
};

INSTANTIATE_TEST_SUITE_P(Fixtures, EmbeddedPackingRun, ::testing::ValuesIn(kEmbeddedRuns), caseName);

// The fixture with its only copy of the texture embedded, written again with the video's content
// split over several raw values, as some writers store large media.
QString withSplitEmbeddedContent(const QTemporaryDir& folder)
{
    fbx::Document document = fbx::Document::load(
        QFile::encodeName(vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg"))).toStdString());
    fbx::Node* objects = document.root().findChild("Objects");
    EXPECT_TRUE(objects);
    int split = 0;
    for (fbx::Node* video : objects ? objects->findChildren("Video") : std::vector<fbx::Node*>()) {
        fbx::Node* content = video->findChild("Content");
        if (!content || content->propertyCount() != 1)
            continue;
        const std::string bytes = content->rawBytes();
        content->removeProperty(0);
        const std::size_t third = bytes.size() / 3;
        content->addProperty(fbx::Property::fromRaw(bytes.substr(0, third)));
        content->addProperty(fbx::Property::fromRaw(bytes.substr(third, third)));
        content->addProperty(fbx::Property::fromRaw(bytes.substr(2 * third)));
        ++split;
    }
    EXPECT_GT(split, 0);
    // Under the fixture's own name, so that the saved model can be checked against the fixture.
    const QString model = folder.filePath(QStringLiteral("blender_embedded_jpg.fbx"));
    document.save(QFile::encodeName(model).toStdString());
    return model;
}

// Regression: only the first fragment was extracted, and the saved model lost its texture.
TEST(PackingRun, TextureEmbeddedInFragmentsIsPackedWhole)
{
    QTemporaryDir models;
    const QString model = withSplitEmbeddedContent(models);
    QTemporaryDir dir;
    ASSERT_TRUE(runPacking({model}, dir, 1024, false));
    EXPECT_FALSE(checkOutputs(dir, 1024).isEmpty());
    checkSavedModel(vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg")), dir, nullptr);
}

// The fixture of three materials, each texture embedded as a PNG stored as `name` in a folder of its own,
// as textures of one name from several folders are: the model names no file beside it.
QString withTexturesEmbeddedAs(const QTemporaryDir& folder, const QString& name)
{
    const QString fixture = QStringLiteral("blender_multi_material");
    fbx::Document document = fbx::Document::load(QFile::encodeName(vxtest::fixtureModel(fixture)).toStdString());
    fbx::Node* objects = document.root().findChild("Objects");
    EXPECT_TRUE(objects);
    QHash<QString, std::string> stored; // by the fixture's relative name
    for (const char* kind : {"Video", "Texture"}) {
        for (fbx::Node* object : objects ? objects->findChildren(kind) : std::vector<fbx::Node*>()) {
            const fbx::Node* relativeNode = object->findChild("RelativeFilename");
            if (!relativeNode)
                continue;
            const QString relative = QString::fromStdString(std::string(relativeNode->property(0).toString()));
            if (!stored.contains(relative))
                stored.insert(relative, "/artist/" + std::to_string(stored.size()) + "/" + name.toStdString());
            for (const char* child : {"Filename", "FileName", "RelativeFilename"})
                if (fbx::Node* node = object->findChild(child))
                    node->property(0).setString(stored.value(relative));
            if (std::string_view(kind) != "Video")
                continue;
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            EXPECT_TRUE(
                ImageCache::loadImage(vxtest::fixturePath(fixture + QLatin1Char('/') + relative)).save(&buffer, "png"))
                << relative.toStdString();
            fbx::Node content("Content");
            content.addProperty(fbx::Property::fromRaw(png.toStdString()));
            for (std::size_t i = object->childCount(); i-- > 0;)
                if (object->child(i).name() == "Content")
                    object->removeChild(i);
            object->addChild(content);
        }
    }
    EXPECT_EQ(stored.size(), 3);
    const QString model = folder.filePath(fixture + QStringLiteral(".fbx"));
    document.save(QFile::encodeName(model).toStdString());
    return model;
}

// Regression: the second of two embedded textures named "a%1.png" was extracted as "a1-.png%3", and the
// run was refused with a file the model never names. A name is text, never a format: each texture is
// extracted under its own name and packed with the texels it holds.
TEST(PackingRun, EmbeddedTexturesOfOneNameArePackedWhateverTheNameHolds)
{
    for (const QString& stem : vxtest::formatNames()) {
        const QString name = stem + QStringLiteral(".png");
        SCOPED_TRACE(name.toStdString());
        QTemporaryDir models;
        const QString model = withTexturesEmbeddedAs(models, name);
        QTemporaryDir dir;
        ASSERT_TRUE(runPacking({model}, dir, 1024, false));
        EXPECT_FALSE(checkOutputs(dir, 1024).isEmpty());
        checkSavedModel(model, dir, nullptr);
    }
}

// A fixture model with its text changed by `edit`, written into `models` beside a link to the fixture's
// textures folder.
QString editedFixture(const QTemporaryDir& models, const QString& folder, const QString& file, const QString& textures,
                      const std::function<void(QByteArray&)>& edit)
{
    QFile original(vxtest::fixturePath(folder + QLatin1Char('/') + file));
    EXPECT_TRUE(original.open(QIODevice::ReadOnly));
    QByteArray text = original.readAll();
    edit(text);
    const QString model = models.filePath(file);
    FileTools::writeAll(model, text, FileTools::Binary);
    EXPECT_TRUE(QFile::link(vxtest::fixturePath(folder + QLatin1Char('/') + textures), models.filePath(textures)));
    return model;
}

// Regression: a texture without a file name (a procedural map) ended the run with "Failed to load
// texture file: ". It is left as it is, with a warning; the other textures of its material are packed.
TEST(PackingRun, TextureWithoutFileNameIsLeftAsItIsWithAWarning)
{
    QTemporaryDir models;
    const QString model = editedFixture(
        models, QStringLiteral("ufbx_maya_textured_cube_6100_ascii"),
        QStringLiteral("maya_textured_cube_6100_ascii.fbx"), QStringLiteral("textures"), [](QByteArray& text) {
            text.replace("D:/Dev/clean/ufbx/data/textures/checkerboard_specular.png", "");
            text.replace("textures\\checkerboard_specular.png", "");
        });

    QTemporaryDir dir;
    const QSharedPointer<Project> project = projectWith({model}, dir.path(), 1024);
    PackerJob job;
    job.run(project);
    ASSERT_EQ(job.warnings().size(), 1);
    EXPECT_TRUE(job.warnings().constFirst().contains(QStringLiteral("no file name")))
        << job.warnings().constFirst().toStdString();
    EXPECT_EQ(job.sheets().size(), 1);
    checkSavedModel(model, dir, nullptr);
}

// Regression: a window's project keeps the models that failed to load, and its run packed the others as
// if they were the whole project. Each model the run leaves out is a warning of the run with its cause,
// whatever kept it from loading; the loaded one is packed and saved as before.
TEST(PackingRun, ModelsOfTheProjectThatAreNotLoadedAreWarningsOfTheRun)
{
    QTemporaryDir models;
    const QString cube = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString missing = models.filePath(QStringLiteral("gone/missing.fbx"));
    const QString damaged = models.filePath(QStringLiteral("cut short.fbx"));
    QFile original(cube);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    QFile cut(damaged);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(original.read(2000));
    cut.close();
    const QString unread = models.filePath(QStringLiteral("never read.fbx"));

    QTemporaryDir out;
    const QSharedPointer<Project> project = projectWith({cube}, out.path(), 2048);
    // Named as a project file names them, then loaded as the window loads them, but for the last.
    for (const QString& path : {missing, damaged, unread}) {
        auto* file = new GraphicsModelFile(project.data());
        file->filenameProp()->setValueWithoutUndoAndAnnounceChange(GFileName(path));
        if (path != unread) {
            EXPECT_FALSE(file->load(path));
        }
        project->graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
    }
    PackerJob job;
    job.run(project);

    EXPECT_EQ(job.unpackedModels(), (QStringList{missing, damaged, unread}));
    const QStringList warnings = job.warnings();
    ASSERT_EQ(warnings.size(), 3) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(warnings.at(0),
              QStringLiteral("model file %1 not packed: it could not be loaded: File not found").arg(missing));
    EXPECT_TRUE(warnings.at(1).startsWith(
        QStringLiteral("model file %1 not packed: it could not be loaded: the file is cut short: ").arg(damaged)))
        << warnings.at(1).toStdString();
    EXPECT_TRUE(warnings.at(1).contains(QStringLiteral("offset"))) << warnings.at(1).toStdString();
    EXPECT_EQ(warnings.at(2), QStringLiteral("model file %1 not packed: it is not loaded").arg(unread));
    EXPECT_EQ(job.modelFiles().size(), 1);
    EXPECT_EQ(job.sheets().size(), 1);
    EXPECT_EQ(job.writtenFiles().filter(QStringLiteral(".fbx")), QStringList{QStringLiteral("blender_cube_png.fbx")});
}

namespace {

// The fixture's monkey with its islands moved into the top-left eighth of its maps, and the base colour
// and normal maps enlarged eight times (each texel an 8 x 8 block) so that the islands keep their
// texels: its sheets come out small beside the 1024-pixel maps. Its roughness map is a placeholder of
// side x side texels, `flat` where the islands read it and other colours elsewhere.
QString monkeyWithPlaceholder(const QTemporaryDir& models, int side, QRgb flat)
{
    Project project;
    const QSharedPointer<GraphicsModelFile> file = loadModel(
        project, vxtest::fixtureModel(QStringLiteral("blender_pbr_channels")));
    if (!file || !QDir(models.path()).mkpath(QStringLiteral("textures"))) {
        ADD_FAILURE() << "fixture not loaded";
        return {};
    }
    const int read = std::max(1, side / 8);
    for (Texture* texture : file->scene()->allTextures()) {
        const QString source = texture->fileName(false);
        const QString target = models.filePath(QStringLiteral("textures/") + QFileInfo(source).fileName());
        if (!QFileInfo::exists(target)) {
            QImage image;
            if (source.contains(QStringLiteral("roughness"))) {
                image = QImage(side, side, QImage::Format_RGB32);
                for (int y = 0; y < side; ++y) {
                    for (int x = 0; x < side; ++x)
                        image.setPixel(x, y, x < read && y < read ? flat : qRgb(255 * x / side, 255 * y / side, 255));
                }
            } else {
                const QImage original(source);
                image = original.scaled(original.size() * 8);
            }
            EXPECT_TRUE(image.save(target)) << target.toStdString();
        }
        texture->setOrigFileName(target);
    }
    for (PolygonList* list : listsOf(file.data())) {
        for (int i = 0; i < list->polygons().size(); ++i)
            list->updatePolygon(i, ShapePlacement(0.0, 0.0, 0.125, 0.125, 0));
    }
    const QString model = models.filePath(QStringLiteral("monkey.fbx"));
    EXPECT_TRUE(file->saveAs(model, false, models.path()))
        << (file->saveError() ? file->saveError()->toString().toStdString() : std::string());
    return model;
}

class PlaceholderMap : public ::testing::TestWithParam<int>
{
};

} // namespace

// Regression: beside a normal first map, a placeholder map of a few texels rounded to an atlas without
// a pixel on one side or both on a small sheet (the 1 x 1 and 2 x 2 maps on this model's 128 x 256
// sheet), whose write failed and ended the run. Its atlas keeps at least one pixel per side, and the
// saved model reads the placeholder's colour from it.
TEST_P(PlaceholderMap, IsPackedBesideANormalFirstMapAndKeepsItsColour)
{
    const int side = GetParam();
    const QRgb flat = qRgb(200, 120, 40);
    QTemporaryDir models;
    const QString model = monkeyWithPlaceholder(models, side, flat);
    ASSERT_FALSE(model.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(runPacking({model}, dir, 1024, false));
    checkOutputs(dir, 1024);
    checkSavedModel(model, dir, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sides, PlaceholderMap, ::testing::Values(1, 2, 4, 8, 16));

// Regression: a texture on a material property that no texture type reads was saved still naming
// "Textures/astronaut.png", which is not beside the saved model. It is copied like every texture the
// run does not pack, and the saved model names the copy.
TEST(PackingRun, TextureOnAnUnknownPropertyIsCopiedBesideTheSavedModel)
{
    QTemporaryDir models;
    const QString model = editedFixture(models, QStringLiteral("kenney_space_kit_astronaut_7300_ascii"),
                                        QStringLiteral("astronaut.fbx"), QStringLiteral("Textures"),
                                        [](QByteArray& text) {
                                            EXPECT_TRUE(text.contains(", \"DiffuseColor\""));
                                            text.replace(", \"DiffuseColor\"", ", \"VendorSpecialMap\"");
                                        });

    QTemporaryDir dir;
    ASSERT_TRUE(runPacking({model}, dir, 1024, false));
    const fbxscene::ImportResult saved = fbxscene::importScene(dir.filePath(QStringLiteral("astronaut.fbx")),
                                                               QString());
    ASSERT_TRUE(saved.scene) << saved.error.toStdString();
    ASSERT_EQ(saved.scene->fileTextures().size(), 1);
    const QString named = saved.scene->fileTextures().first()->relativeFileName();
    EXPECT_EQ(named, QStringLiteral("textures/u000-astronaut.png"));
    EXPECT_TRUE(QFileInfo(dir.filePath(named)).isFile());
}

// A texture of no texture type, read from a file and from media the model embeds: the same run again
// replaces its copy under the same name.
TEST(PackingRun, CopiesOfTexturesOfNoTypeAreReplacedByTheSameRunAgain)
{
    const struct
    {
        const char* folder;
        const char* file;
        const char* beside; // linked beside the edited model
        const char* property;
    } cases[] = {
        {"kenney_space_kit_astronaut_7300_ascii", "astronaut.fbx", "Textures", "DiffuseColor"},
        {"ufbx_marvelous_quad_7700_ascii", "marvelous_quad_7700_ascii.fbx", "marvelous_quad_diffuse_100-1.png",
         "NormalMap"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir models;
        const QString model = editedFixture(models, QString::fromLatin1(c.folder), QString::fromLatin1(c.file),
                                            QString::fromLatin1(c.beside), [&c](QByteArray& text) {
                                                const QByteArray property = QByteArray(", \"") + c.property + '"';
                                                EXPECT_TRUE(text.contains(property));
                                                text.replace(property, ", \"VendorSpecialMap\"");
                                            });
        checkRepeatedRun({model}, 1024, false);
    }
}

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
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

namespace {

// The text of the refusal a run of the project ends with, as the window's box shows it; empty when it
// finishes.
QString refusalOf(const QSharedPointer<Project>& project)
{
    PackerJob job;
    try {
        job.run(project);
    } catch (const Error& error) {
        return error.toString();
    }
    return {};
}

} // namespace

TEST(PackingRun, TooSmallMaximumGivesThePackersMessageAndWritesNothing)
{
    // The cube with its texture enlarged far beyond the smallest maximum.
    QTemporaryDir models;
    const QString model = models.filePath(QStringLiteral("blender_cube_png.fbx"));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_cube_png")), model));
    const QImage texture(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")));
    ASSERT_FALSE(texture.isNull());
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("textures")));
    ASSERT_TRUE(texture.scaled(2048, 2048).save(models.filePath(QStringLiteral("textures/cube_basecolor.png"))));
    // A second model whose texture is too large as well.
    const QString second = models.filePath(QStringLiteral("wood/blender_shared_material.fbx"));
    ASSERT_TRUE(QDir(models.path()).mkpath(QStringLiteral("wood/textures")));
    ASSERT_TRUE(QFile::copy(vxtest::fixtureModel(QStringLiteral("blender_shared_material")), second));
    ASSERT_TRUE(texture.scaled(1024, 512).save(models.filePath(QStringLiteral("wood/textures/shared_wood.png"))));

    QTemporaryDir out;
    const QString message = refusalOf(projectWith({model, second}, out.path(), 256));
    EXPECT_TRUE(message.startsWith(QStringLiteral("The following meshes can't be packed on one texture.")));
    // The message names every texture in the way, each with its size against the maximum, and the advice
    // is the one the window's setting answers.
    EXPECT_TRUE(message.contains(QStringLiteral("\n\nTheir textures, on a maximum texture size of 256 x 256:\n  - ")))
        << message.toStdString();
    for (const QString& texture :
         {models.filePath(QStringLiteral("textures/cube_basecolor.png")) + QStringLiteral(" (2048 x 2048)"),
          models.filePath(QStringLiteral("wood/textures/shared_wood.png")) + QStringLiteral(" (1024 x 512)")})
        EXPECT_TRUE(message.contains(QStringLiteral("\n  - ") + texture)) << message.toStdString();
    EXPECT_TRUE(
        message.contains(QStringLiteral("\nTry to increase maximum texture size in \"Max. texture size\" (now 256, "
                                        "at most 16384).\n")))
        << message.toStdString();
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << message.toStdString();
}

// Where the mesh distance alone keeps a texture from fitting, the window's text names its own setting.
TEST(PackingRun, TheMeshDistanceInTheWayIsNamedByTheWindowsSetting)
{
    QTemporaryDir out;
    const QString model = vxtest::fixtureModel(QStringLiteral("blender_cube_png"));
    const QString message = refusalOf(projectWith({model}, out.path(), 128));
    EXPECT_TRUE(
        message.contains(QStringLiteral("\nTry to increase maximum texture size in \"Max. texture size\" (now 128, "
                                        "at most 16384).\nOr lower the mesh distance kept around the islands to "
                                        "0 in \"Mesh distance\" (now 8).\n\n  - Cube in %1\n")
                             .arg(model)))
        << message.toStdString();
    EXPECT_TRUE(
        message.contains(QStringLiteral("\n  - %1 (128 x 128), which needs 112 x 144 with the mesh distance of 8 px")
                             .arg(vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png")))))
        << message.toStdString();
}

// Where the distance fits some textures and others need a larger maximum anyway, the window's text
// still gives the distance, naming the textures it fits.
TEST(PackingRun, TheMeshDistanceIsGivenForTheTexturesItFitsBesideOnesThatNeedALargerMaximum)
{
    QTemporaryDir out;
    const QSharedPointer<Project> project = projectWith(
        {vxtest::fixtureModel(QStringLiteral("blender_cube_png")),
         vxtest::fixtureModel(QStringLiteral("blender_shared_material")),
         vxtest::fixturePath(QStringLiteral("assimp_spider_7400_binary/spider.fbx")),
         vxtest::fixtureModel(QStringLiteral("blender_embedded_jpg"))},
        out.path(), 128);
    project->outputSettings()->setMeshDistance(16);
    const QString message = refusalOf(project);
    const QStringList lines = message.split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 3) << message.toStdString();
    EXPECT_EQ(lines.at(2),
              QStringLiteral("Or lower the mesh distance kept around the islands to 0 in \"Mesh distance\" "
                             "(now 16), which fits %1 and %2; the other textures need a larger maximum.")
                  .arg(vxtest::fixturePath(QStringLiteral("blender_shared_material/textures/shared_wood.png")),
                       vxtest::fixturePath(QStringLiteral("blender_cube_png/textures/cube_basecolor.png"))))
        << message.toStdString();
}

TEST(PackingRun, NothingToPackStillSavesTheModelsAndReportsNoRatio)
{
    // No texture at all: no sheets, no copies; the run still finishes.
    QTemporaryDir out;
    const QSharedPointer<Project> project = projectWith({}, out.path(), 2048);
    PackerJob job;
    QSignalSpy spy(&job, &PackerJob::progress);
    job.run(project);
    EXPECT_EQ(spy.last().at(1).toString(), QStringLiteral("Done!"));
    EXPECT_DOUBLE_EQ(Exporter::packRatio({}), 0.0);
}

TEST(PackingRun, EventsOfAFinishedAndOfAFailedRun)
{
    {
        QTemporaryDir out;
        const QSharedPointer<Project> project = projectWith(
            {vxtest::fixtureModel(QStringLiteral("blender_multi_material"))}, out.path(), 2048);
        RecordedEvents events;
        PackerJob job;
        job.run(project);
        ASSERT_EQ(events.names(), QStringList({QStringLiteral("packer start"), QStringLiteral("packer succeeded")}));
        EXPECT_EQ(events.properties(0).value(QStringLiteral("number of model files")).toInt(), 1);
        EXPECT_EQ(events.properties(0).value(QStringLiteral("max texture size")).toInt(), 2048);
        const QJsonObject done = events.properties(1);
        EXPECT_EQ(done.size(), 8);
        EXPECT_EQ(done.value(QStringLiteral("packable ratio")).toInt(), 100);
        EXPECT_GT(done.value(QStringLiteral("pack ratio")).toInt(), 0);

        // The areas behind the pack ratio: every atlas written, and the model's three 64 x 64 textures.
        qint64 atlas = 0;
        for (const PackedTextureSet& sheet : job.sheets()) {
            for (const PackerTextureType& type : sheet.outputTextureTypes())
                atlas += qint64(type.size.width()) * type.size.height();
        }
        EXPECT_EQ(job.packAreas().atlas, atlas);
        EXPECT_EQ(job.packAreas().source, 3 * 64 * 64);
        EXPECT_DOUBLE_EQ(job.packRatio(), double(atlas) / (3 * 64 * 64));
    }
    {
        QTemporaryDir models;
        QTemporaryDir out;
        const QSharedPointer<Project> project = projectWith({cubeWithoutTextures(models)}, out.path(), 512);
        RecordedEvents events;
        PackerJob job;
        EXPECT_THROW(job.run(project), Error);
        ASSERT_EQ(events.names(), QStringList({QStringLiteral("packer start"), QStringLiteral("packer failed")}));
        const QSize input = project->maxInputTextureSize();
        EXPECT_EQ(
            events.properties(1).value(QStringLiteral("max texture size")).toString(),
            QStringLiteral("%1x%2 -> 512x512").arg(QString::number(input.width()), QString::number(input.height())));
    }
}

} // namespace
