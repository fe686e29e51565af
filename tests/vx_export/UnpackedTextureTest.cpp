// Textures a run does not pack, on a material beside a bitmap it could: through the saved UVs every
// texture the saved model names reads the texels the input read.
#include "ExportTestSupport.h"
#include "UnpackedTextureModel.h"

#include "export/PackerJob.h"
#include "model/scene/SceneFbx.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <QTransform>

#include <cmath>

using namespace vx;

using namespace exporttest;

namespace {

struct UnpackedCase
{
    const char* name;
    vxtest::UnpackedTexture kind;
    bool packed; // whether the mesh goes onto an atlas
};

void PrintTo(const UnpackedCase& c, std::ostream* out)
{
    *out << c.name;
}

QList<QPolygonF> polygonsOf(GraphicsModelFile* file)
{
    QList<QPolygonF> polygons;
    for (Mesh* mesh : file->scene()->meshes()) {
        for (PolygonList* list : mesh->polygonLists())
            polygons += list->polygons();
    }
    return polygons;
}

// A file texture as a reader samples it: its image, and the UV transform of its own that it applies.
struct SampledTexture
{
    QImage image;
    QTransform transform;
};

// The UV a reader that applies the texture's transform samples at, wrapped into the texture. Readers differ
// in the order they apply the parts in; any one order, taken alike for the input and the saved model, tells
// a transform kept over moved UVs.
QPointF throughTransform(const QPointF& uv, const QTransform& transform)
{
    const QPointF moved = transform.map(uv);
    return QPointF(moved.x() - std::floor(moved.x()), moved.y() - std::floor(moved.y()));
}

// Every file texture of the model that names a file, by name.
QHash<QString, SampledTexture> texturesOf(GraphicsModelFile* file)
{
    QHash<QString, SampledTexture> textures;
    const auto* scene = dynamic_cast<const SceneFbx*>(file->scene());
    if (!scene)
        return textures;
    for (const fbxscene::FileTexture* texture : scene->fbxScene()->fileTextures()) {
        if (texture->fileName().isEmpty())
            continue; // a map that holds other textures
        QTransform transform;
        transform.translate(texture->translationU(), texture->translationV());
        transform.rotate(texture->rotationW());
        transform.scale(texture->scaleU(), texture->scaleV());
        textures.insert(texture->name(),
                        {QImage(texture->fileName()).convertToFormat(QImage::Format_RGB32), transform});
    }
    return textures;
}

class UnpackedTextureRun : public ::testing::TestWithParam<UnpackedCase>
{
};

TEST_P(UnpackedTextureRun, EveryNamedTextureReadsTheInputTexelsThroughTheSavedUvs)
{
    const UnpackedCase& c = GetParam();
    QTemporaryDir models;
    QTemporaryDir output;
    const QString model = vxtest::writeUnpackedTextureModel(models.path(), c.kind);
    ASSERT_FALSE(model.isEmpty());
    PackerJob job;
    try {
        job.run(projectWith({model}, output.path(), 1024));
    } catch (const Error& error) {
        FAIL() << error.toString().toStdString();
    }

    Project sourceProject;
    Project savedProject;
    const QSharedPointer<GraphicsModelFile> source = loadModel(sourceProject, model);
    const QSharedPointer<GraphicsModelFile> saved = loadModel(savedProject,
                                                              output.filePath(QStringLiteral("model.fbx")));
    ASSERT_TRUE(source && saved);
    const QList<QPolygonF> before = polygonsOf(source.data());
    const QList<QPolygonF> after = polygonsOf(saved.data());
    ASSERT_EQ(before.size(), 4);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after != before, c.packed);

    const QHash<QString, SampledTexture> sourceTextures = texturesOf(source.data());
    const QHash<QString, SampledTexture> savedTextures = texturesOf(saved.data());
    ASSERT_EQ(savedTextures.size(), sourceTextures.size());
    for (auto it = sourceTextures.cbegin(); it != sourceTextures.cend(); ++it) {
        const SampledTexture& was = it.value();
        const SampledTexture is = savedTextures.value(it.key());
        ASSERT_FALSE(was.image.isNull() || is.image.isNull()) << it.key().toStdString();
        int checked = 0;
        int differing = 0;
        for (int p = 0; p < before.size(); ++p) {
            const QList<QPointF> oldPoints = samplePoints(before.at(p));
            const QList<QPointF> newPoints = samplePoints(after.at(p));
            for (int s = 0; s < oldPoints.size(); ++s) {
                const QPointF oldUv = throughTransform(oldPoints.at(s), was.transform);
                const QPointF newUv = throughTransform(newPoints.at(s), is.transform);
                if (onTexelEdge(oldUv, was.image.size()) || onTexelEdge(newUv, is.image.size()))
                    continue;
                ++checked;
                if (was.image.pixel(texelAt(oldUv, was.image.size()))
                    != is.image.pixel(texelAt(newUv, is.image.size())))
                    ++differing;
            }
        }
        EXPECT_GT(checked, 0) << it.key().toStdString();
        EXPECT_EQ(differing, 0) << it.key().toStdString() << ": " << differing << " of " << checked;
    }
}

const UnpackedCase kCases[] = {
    {"BitmapUnderAProceduralMap", vxtest::UnpackedTexture::UnderProceduralMap, false},
    {"TextureOnAPropertyNoTypeReads", vxtest::UnpackedTexture::OnUnreadProperty, false},
    {"BitmapInsideALayeredTexture", vxtest::UnpackedTexture::InsideLayeredTexture, false},
    {"PackedBitmapOnAPropertyNoTypeReadsToo", vxtest::UnpackedTexture::DiffuseOnUnreadProperty, true},
    // The bitmap shared with a material that packs stays too: packed, it would be renamed to the atlas.
    {"BitmapSharedWithAMaterialUnderAProceduralMap", vxtest::UnpackedTexture::SharedWithProceduralMaterial, false},
    {"BitmapUnderAMapWithNoFileName", vxtest::UnpackedTexture::UnderMapWithoutFile, false},
    {"TextureTranslatedByAQuarter", vxtest::UnpackedTexture::TranslatedTexture, false},
    {"TextureScaledByTwo", vxtest::UnpackedTexture::ScaledTexture, false},
    {"TextureRotatedByNinetyDegrees", vxtest::UnpackedTexture::RotatedTexture, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, UnpackedTextureRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnpackedCase>& info) { return info.param.name; });

} // namespace
