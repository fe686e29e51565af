// Faces a run leaves where they are beside faces it packs, sharing UV entries or texture objects with
// them: through the saved UVs every face reads, in every file its material reaches, the texels it read.
#include "ExportTestSupport.h"
#include "SharedUvModel.h"

#include "export/PackerJob.h"
#include "model/scene/Material.h"
#include "model/scene/SceneFbx.h"
#include "platform/fbxscene/ObjectGraph.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/Error.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QImage>
#include <QTemporaryDir>

#include <functional>

using namespace vx;

using namespace exporttest;

namespace {

// Each case writes a small model, packs it, then loads the input and the saved model and compares
// them. facesOf gives both models' faces in file order and imagesByMaterial gives the textures
// each material reaches, also in a fixed order, so the test can pair faces and textures by index.
// The number of changed UV polygons must equal the expected count, and samples taken through the
// old and new UVs must read equal colours in each paired texture.
struct SharedCase
{
    const char* name;
    vxtest::SharedUv kind;
    int moved;          // how many faces go onto an atlas
    bool embed = false; // the saved model embeds its media
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SharedCase; without it a failure would print the struct's raw bytes.
void PrintTo(const SharedCase& c, std::ostream* out)
{
    *out << c.name;
}

// A face of the model with its UV polygon and the name of its material.
struct Face
{
    QPolygonF polygon;
    QString material;
};

// The order is mesh, then polygon list, then polygon, and the test relies on it to match faces
// between the two files. A face without a material gets an empty name.
QList<Face> facesOf(GraphicsModelFile* file)
{
    QList<Face> faces;
    for (Mesh* mesh : file->scene()->meshes()) {
        for (PolygonList* list : mesh->polygonLists()) {
            for (const QPolygonF& polygon : list->polygons())
                faces.append({polygon, list->material() ? list->material()->name() : QString()});
        }
    }
    return faces;
}

// Per material, the images of every file texture it reaches through its properties and the layered and
// procedural textures on them, in connection order, as a reader that follows the connections sees them.
QHash<QString, QList<QImage>> imagesByMaterial(GraphicsModelFile* file)
{
    QHash<QString, QList<QImage>> images;
    // A scene of another kind yields an empty hash, which the test reports as a material without
    // images.
    const auto* scene = dynamic_cast<const SceneFbx*>(file->scene());
    if (!scene)
        return images;
    const fbxscene::Scene& fbx = *scene->fbxScene();
    // The graph's objects are looked up by id, so file names are kept by id too. An id missing
    // here gives an empty name and so a null image, which the test rejects.
    QHash<int64_t, QString> files;
    for (const fbxscene::FileTexture* texture : fbx.fileTextures())
        files.insert(texture->id(), texture->fileName());
    const fbxscene::ObjectGraph graph(fbx.document());
    if (graph.isLegacy()) {
        // The meshes' layers bind the textures, not connections: as the reader binds them.
        for (const fbxscene::Material* material : fbx.materials()) {
            // Sorting gives both files the same property order; the images are later compared
            // position by position.
            QStringList properties = material->textureProperties();
            properties.sort();
            for (const QString& property : std::as_const(properties)) {
                for (const fbxscene::TextureSource& source : material->textureSources(property)) {
                    if (source.kind == fbxscene::TextureSource::File && source.file)
                        images[material->name()].append(
                            QImage(source.file->fileName()).convertToFormat(QImage::Format_RGB32));
                }
            }
        }
        return images;
    }
    // A std::function, because the lambda has to call itself. It takes the connections that end at
    // the id, adds an image for a file texture and descends into other texture kinds, so a bitmap
    // inside a layered texture is found at its place in the order.
    const std::function<void(int64_t, QList<QImage>&)> reach = [&](int64_t id, QList<QImage>& found) {
        for (const fbxscene::Connection& connection : graph.connections()) {
            const fbxscene::GraphObject* source = graph.object(connection.source);
            if (connection.destination != id || !source)
                continue;
            // The exact name has to be tested first, since "Texture" also satisfies the endsWith
            // below. Converting to RGB32 drops alpha, so only colour is compared.
            if (source->className == QLatin1String("Texture"))
                found.append(QImage(files.value(source->id)).convertToFormat(QImage::Format_RGB32));
            else if (source->className.endsWith(QLatin1String("Texture")))
                reach(source->id, found);
        }
    };
    // Indexing creates an entry even for a material that reaches nothing, and materials of one
    // name share a list.
    for (const fbxscene::Material* material : fbx.materials())
        reach(material->id(), images[material->name()]);
    return images;
}

class SharedUvRun : public ::testing::TestWithParam<SharedCase>
{
};

TEST_P(SharedUvRun, EveryFaceReadsTheInputTexelsThroughTheSavedUvs)
{
    const SharedCase& c = GetParam();
    // Both folders must outlive the comparison, because imagesByMaterial opens the textures by
    // path after the run.
    QTemporaryDir models;
    QTemporaryDir output;
    const QString model = vxtest::writeSharedUvModel(models.path(), c.kind);
    ASSERT_FALSE(model.isEmpty());
    PackerJob job;
    try {
        const QSharedPointer<Project> project = projectWith({model}, output.path(), 1024);
        project->outputSettings()->setEmbedMedia(c.embed);
        job.run(project);
    } catch (const Error& error) {
        FAIL() << error.toString().toStdString();
    }

    // The input is read again from disk, so the comparison does not depend on the project the run
    // worked on.
    Project sourceProject;
    Project savedProject;
    const QSharedPointer<GraphicsModelFile> source = loadModel(sourceProject, model);
    const QSharedPointer<GraphicsModelFile> saved = loadModel(savedProject,
                                                              output.filePath(QStringLiteral("model.fbx")));
    ASSERT_TRUE(source && saved);
    const QList<Face> before = facesOf(source.data());
    const QList<Face> after = facesOf(saved.data());
    ASSERT_EQ(after.size(), before.size());
    // Any difference in a polygon counts as moved. The match is exact both ways: with 1 expected,
    // a second changed face fails the case just as no change does.
    int moved = 0;
    for (int f = 0; f < before.size(); ++f)
        moved += before.at(f).polygon != after.at(f).polygon ? 1 : 0;
    EXPECT_EQ(moved, c.moved);

    const QHash<QString, QList<QImage>> sourceImages = imagesByMaterial(source.data());
    const QHash<QString, QList<QImage>> savedImages = imagesByMaterial(saved.data());
    for (int f = 0; f < before.size(); ++f) {
        const QString& material = before.at(f).material;
        ASSERT_EQ(after.at(f).material, material);
        const QList<QImage> was = sourceImages.value(material);
        const QList<QImage> is = savedImages.value(material);
        ASSERT_FALSE(was.isEmpty()) << material.toStdString();
        // A texture lost or added on the way would shift the pairs below, so the counts must agree
        // first.
        ASSERT_EQ(is.size(), was.size()) << material.toStdString();
        const QList<QPointF> oldPoints = samplePoints(before.at(f).polygon);
        const QList<QPointF> newPoints = samplePoints(after.at(f).polygon);
        for (int t = 0; t < was.size(); ++t) {
            ASSERT_FALSE(was.at(t).isNull() || is.at(t).isNull()) << material.toStdString() << " " << t;
            int checked = 0;
            int differing = 0;
            for (int s = 0; s < oldPoints.size(); ++s) {
                // A sample is skipped if it falls on a texel edge in either image, where rounding
                // could pick either neighbour.
                if (onTexelEdge(oldPoints.at(s), was.at(t).size()) || onTexelEdge(newPoints.at(s), is.at(t).size()))
                    continue;
                ++checked;
                // Each point is resolved with its own image's size, as an atlas need not be as
                // large as the input texture.
                if (was.at(t).pixel(texelAt(oldPoints.at(s), was.at(t).size()))
                    != is.at(t).pixel(texelAt(newPoints.at(s), is.at(t).size())))
                    ++differing;
            }
            // Were every sample skipped, differing would stay 0 and the next check would pass
            // without comparing anything.
            EXPECT_GT(checked, 0) << material.toStdString() << " " << t;
            EXPECT_EQ(differing, 0) << "face " << f << " of " << material.toStdString() << ", texture " << t << ": "
                                    << differing << " of " << checked;
        }
    }
}

// The third value is the expected number of changed faces, and embed stays false where it is left
// out. Only the Embedded case sets it, repeating the layered texture model.
const SharedCase kCases[] = {
    {"ThreeMaterialsOneUnderAProceduralMap", vxtest::SharedUv::ThreeMaterialsOneUnderAProceduralMap, 2},
    {"ThreeMaterialsOneWithAnUnreadProperty", vxtest::SharedUv::ThreeMaterialsOneWithAnUnreadProperty, 2},
    {"BitmapSharedInsideALayeredTexture", vxtest::SharedUv::SharedInsideALayeredTexture, 1},
    {"BitmapSharedOnAnUnreadProperty", vxtest::SharedUv::SharedOnAnUnreadProperty, 1},
    {"BitmapSharedAsASecondTextureOnAProperty", vxtest::SharedUv::SharedAsASecondTexture, 1},
    {"BitmapSharedUnderAProceduralMap", vxtest::SharedUv::SharedUnderAProceduralMap, 1},
    {"BitmapSharedInsideALayeredTextureEmbedded", vxtest::SharedUv::SharedInsideALayeredTexture, 1, true},
    {"OneTextureGroupKeptInPlace", vxtest::SharedUv::OneGroupKeptInPlace, 0},
    {"LegacyBitmapSharedAsASecondTextureKeptInPlace", vxtest::SharedUv::LegacySharedAsASecondTexture, 1},
    {"LegacyBitmapSharedOnAnUnreadPropertyKeptInPlace", vxtest::SharedUv::LegacySharedOnAnUnreadProperty, 1},
};

// The case names become part of the test names, so each must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SharedUvRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

} // namespace
