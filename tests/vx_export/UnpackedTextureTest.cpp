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

// Every file texture of the model by name, with the image it reads.
QHash<QString, QImage> texturesOf(GraphicsModelFile* file)
{
    QHash<QString, QImage> images;
    const auto* scene = dynamic_cast<const SceneFbx*>(file->scene());
    if (!scene)
        return images;
    for (const fbxscene::FileTexture* texture : scene->fbxScene()->fileTextures())
        images.insert(texture->name(), QImage(texture->fileName()).convertToFormat(QImage::Format_RGB32));
    return images;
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

    const QHash<QString, QImage> sourceImages = texturesOf(source.data());
    const QHash<QString, QImage> savedImages = texturesOf(saved.data());
    ASSERT_EQ(savedImages.size(), sourceImages.size());
    for (auto it = sourceImages.cbegin(); it != sourceImages.cend(); ++it) {
        const QImage& was = it.value();
        const QImage is = savedImages.value(it.key());
        ASSERT_FALSE(was.isNull() || is.isNull()) << it.key().toStdString();
        int checked = 0;
        int differing = 0;
        for (int p = 0; p < before.size(); ++p) {
            const QList<QPointF> oldPoints = samplePoints(before.at(p));
            const QList<QPointF> newPoints = samplePoints(after.at(p));
            for (int s = 0; s < oldPoints.size(); ++s) {
                if (onTexelEdge(oldPoints.at(s), was.size()) || onTexelEdge(newPoints.at(s), is.size()))
                    continue;
                ++checked;
                if (was.pixel(texelAt(oldPoints.at(s), was.size())) != is.pixel(texelAt(newPoints.at(s), is.size())))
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
};

INSTANTIATE_TEST_SUITE_P(Cases, UnpackedTextureRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UnpackedCase>& info) { return info.param.name; });

} // namespace
