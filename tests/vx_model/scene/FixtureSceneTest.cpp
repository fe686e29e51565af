// Every fixture model loads into a scene; a few are checked against hand-verified expectations.
#include "SceneTestSupport.h"

#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"

#include <gtest/gtest.h>

#include <QDirIterator>

using namespace vx;

using namespace scenetest;

// Loads each model found below the fixture folder and checks the links between its meshes,
// materials, polygon lists and textures. A failed load ends the whole test, while a broken link is
// reported and the loop goes on.
TEST(FixtureScene, EveryFixtureLoadsIntoAScene)
{
    // Both spellings are listed because some fixtures end in capital FBX. A file that fits both
    // patterns is still visited once.
    QDirIterator it(vxtest::fixturePath(QString()), {QStringLiteral("*.fbx"), QStringLiteral("*.FBX")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        LoadedModel model = loadModel(path);
        ASSERT_TRUE(model.file) << path.toStdString();
        Scene* scene = model.file->scene();
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->meshes().isEmpty()) << path.toStdString();
        // The scene's invariants: a mesh's materials are the scene's, a list's material is its mesh's.
        for (Mesh* mesh : scene->meshes()) {
            // Pointers are compared, so a material that merely equals one of the scene's would
            // fail.
            for (Material* material : mesh->materials())
                EXPECT_TRUE(scene->allMaterials().contains(material));
            for (PolygonList* list : mesh->polygonLists())
                EXPECT_TRUE(mesh->materials().contains(list->material()));
            // A blocked mesh has to say why. The reverse is not demanded: a message alone need not
            // block.
            if (mesh->isBlocked()) {
                EXPECT_FALSE(mesh->errorMessages().isEmpty());
            }
        }
        // Each type a material reports must lead to a texture the scene lists as well.
        for (Material* material : scene->allMaterials())
            for (const QString& type : material->origTextureTypes())
                EXPECT_TRUE(scene->allTextures().contains(material->textureByOrigType(type)));
        ++count;
    }
    // Adding or removing a fixture model means changing this number. It also keeps the test from
    // passing when the folder is not found and the loop never runs.
    EXPECT_EQ(count, 24);
}

#include "model/scene/GraphicsModelFileFbx.h"
#include "qel_tools/core/Error.h"

namespace {

// Gives the first mesh of that name in scene order, or null, so callers assert on the result
// before using it.
Mesh* meshNamed(GraphicsModelFile* file, const QString& name)
{
    for (Mesh* mesh : file->scene()->meshes())
        if (mesh->name() == name)
            return mesh;
    return nullptr;
}

// Same contract as meshNamed: the first match in scene order, null when there is none.
Material* materialNamed(GraphicsModelFile* file, const QString& name)
{
    for (Material* material : file->scene()->allMaterials())
        if (material->name() == name)
            return material;
    return nullptr;
}

} // namespace

TEST(FixtureScene, MultiMaterialCubeHasOneListPerMaterialAndTextureSizes)
{
    LoadedModel model = loadModel(
        vxtest::fixturePath(QStringLiteral("blender_multi_material/blender_multi_material.fbx")));
    ASSERT_TRUE(model.file);
    Mesh* mesh = meshNamed(model.file.data(), QStringLiteral("MultiMatCube"));
    ASSERT_TRUE(mesh);
    // Names and sizes are indexed like the polygon lists, so the order of the lists is part of
    // what is checked. The three sizes all differ, which makes a texture attached to the wrong
    // material show up.
    const QStringList names = {QStringLiteral("Mat_PNG"), QStringLiteral("Mat_JPG"), QStringLiteral("Mat_TGA")};
    const QList<QSize> sizes = {QSize(64, 64), QSize(96, 64), QSize(64, 32)};
    ASSERT_EQ(mesh->polygonLists().size(), 3);
    for (int i = 0; i < 3; ++i) {
        PolygonList* list = mesh->polygonLists().at(i);
        EXPECT_EQ(list->material()->name(), names.at(i));
        // Three lists of two polygons make up the six faces of the cube.
        EXPECT_EQ(list->polygons().size(), 2);
        EXPECT_FALSE(list->usesTiling());
        Texture* texture = list->material()->textureByOrigType(QStringLiteral("DiffuseColor"));
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->textureSize(), sizes.at(i));
        EXPECT_EQ(texture->uvSetToUse(mesh), QStringLiteral("UVMap"));
    }
    Texture* red = mesh->polygonLists().at(0)->material()->textureByOrigType(QStringLiteral("DiffuseColor"));
    const QString path = model.file->filename(false);
    // The id joins the path from filename(false) and the image name with a colon, whereas namePath
    // carries just the model's file name.
    EXPECT_EQ(red->textureId(), path + QStringLiteral(":mm_red.png"));
    EXPECT_EQ(red->namePath(), QStringLiteral("blender_multi_material.fbx: Texture 'mm_red.png': "));
    EXPECT_EQ(red->channels(), 5);
    EXPECT_EQ(red->scaleFactor(), 1.0);
}

TEST(FixtureScene, BlockedMeshesMaterialsAndTextures)
{
    LoadedModel two = loadModel(vxtest::fixturePath(QStringLiteral("blender_two_uvmaps/blender_two_uvmaps.fbx")));
    ASSERT_TRUE(two.file);
    Mesh* cube = meshNamed(two.file.data(), QStringLiteral("TwoUVCube"));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->errorMessages(), QStringList{QStringLiteral("mesh defines multiple uv sets")});
    // A mesh refused for having several uv sets still reports their names, but it gets no polygon
    // lists, and the scene passes the block on through hasBlockedChildren.
    EXPECT_EQ(cube->uvSetNames(), (QStringList{QStringLiteral("UVMap"), QStringLiteral("Lightmap")}));
    EXPECT_TRUE(cube->polygonLists().isEmpty());
    EXPECT_TRUE(two.file->scene()->hasBlockedChildren());

    LoadedModel layers = loadModel(vxtest::fixturePath(
        QStringLiteral("ufbx_maya_texture_layers_7500_binary/maya_texture_layers_7500_binary.fbx")));
    ASSERT_TRUE(layers.file);
    Material* lambert = materialNamed(layers.file.data(), QStringLiteral("lambert2"));
    ASSERT_TRUE(lambert);
    // The material's message starts with the original type it concerns, so several faulty types on
    // one material can be told apart.
    EXPECT_EQ(lambert->errorMessages(), QStringList{QStringLiteral("DiffuseColor: unsupported FbxLayeredTexture")});
    // Gathered over all textures in scene order; those without messages add nothing. The
    // comparison therefore fixes both the number of messages and their order.
    QStringList textureMessages;
    for (Texture* texture : layers.file->scene()->allTextures())
        textureMessages += texture->errorMessages();
    EXPECT_EQ(textureMessages, (QStringList{QStringLiteral("uv translation offsets not supported"),
                                            QStringLiteral("uv translation offsets not supported"),
                                            QStringLiteral("uv rotation not supported")}));
}

TEST(FixtureScene, TilingUvsAreDetected)
{
    LoadedModel model = loadModel(vxtest::fixturePath(QStringLiteral("blender_tiling_uv/blender_tiling_uv.fbx")));
    ASSERT_TRUE(model.file);
    // Counted because the check inside the loops would pass unnoticed if the model gave no polygon
    // lists at all.
    int lists = 0;
    for (Mesh* mesh : model.file->scene()->meshes()) {
        for (PolygonList* list : mesh->polygonLists()) {
            EXPECT_TRUE(list->usesTiling()) << mesh->name().toStdString();
            ++lists;
        }
    }
    EXPECT_EQ(lists, 2);
}

TEST(FixtureScene, EmbeddedOnlyTexturesAreFound)
{
    struct Case
    {
        QString fbx;
        QString material;
        QSize size;
    };
    const QList<Case> cases = {
        {QStringLiteral("blender_embedded_jpg/blender_embedded_jpg.fbx"), QStringLiteral("SphereMat"), QSize(256, 128)},
        // The material's texture names a video without content; another video of the same file holds it.
        {QStringLiteral("assimp_box_orphant_embedded_texture_7500_ascii/box_orphant_embedded_texture.fbx"),
         QStringLiteral("Default"), QSize(256, 256)},
        {QStringLiteral("ufbx_zbrush_d20_7500_binary/zbrush_d20_7500_binary.fbx"), QStringLiteral("PolyMesh3D1"),
         QSize(32, 32)},
    };
    for (const Case& c : cases) {
        LoadedModel model = loadModel(vxtest::fixturePath(c.fbx));
        ASSERT_TRUE(model.file) << c.fbx.toStdString();
        Material* material = materialNamed(model.file.data(), c.material);
        ASSERT_TRUE(material) << c.fbx.toStdString();
        Texture* texture = material->textureByOrigType(QStringLiteral("DiffuseColor"));
        ASSERT_TRUE(texture) << c.fbx.toStdString();
        // A path in the temporary directory shows that the image was taken out of the model and
        // not found beside it. The added slash keeps a sibling directory whose name merely begins
        // the same from matching.
        EXPECT_TRUE(texture->fileName(false).startsWith(GraphicsModelFileFbx::tempDirectory() + QLatin1Char('/')))
            << c.fbx.toStdString();
        // Reading the size also proves that the extracted file is there and can be decoded.
        EXPECT_EQ(texture->textureSize(), c.size) << c.fbx.toStdString();
    }
}

TEST(FixtureScene, EveryTextureHasASizeOnceMissingFilesAreSearched)
{
    // The spider's textures carry absolute paths of their author's machine and lie beside the model
    // under their base name: the project's search for missing texture files maps them.
    QDirIterator it(vxtest::fixturePath(QString()), {QStringLiteral("*.fbx"), QStringLiteral("*.FBX")}, QDir::Files,
                    QDirIterator::Subdirectories);
    // Failures are collected instead of ending the test at the first one, so a single run names
    // all affected textures as model:texture.
    QStringList unreadable;
    while (it.hasNext()) {
        LoadedModel model = loadModel(it.next());
        ASSERT_TRUE(model.file);
        for (Texture* texture : model.file->scene()->allTextures()) {
            // textureSize may throw Error for an image it cannot read; caught here, it becomes an
            // entry in the list and the remaining textures are still tried.
            try {
                EXPECT_FALSE(texture->textureSize().isEmpty());
            } catch (const Error&) {
                unreadable.append(model.file->filename(true) + QLatin1Char(':') + texture->fileName(true));
            }
        }
    }
    // Directory iteration has no fixed order, so sorting keeps the failure output the same between
    // runs.
    unreadable.sort();
    EXPECT_EQ(unreadable, QStringList());
}

TEST(FixtureScene, MayaShaderImplementations)
{
    LoadedModel model = loadModel(vxtest::fixturePath(
        QStringLiteral("ufbx_maya_material_chart_7700_binary/maya_material_chart_7700_binary.fbx")));
    ASSERT_TRUE(model.file);
    Material* standard = materialNamed(model.file.data(), QStringLiteral("Standard_BaseTextureMaterial"));
    ASSERT_TRUE(standard);
    // The material keeps the original type with its Maya prefix; dropping it is the business of
    // the output type.
    EXPECT_EQ(standard->origTextureTypes(), QStringList{QStringLiteral("Maya|baseColor")});
    // Only the start and the end are fixed; the implementation's name in between is left open. The
    // second material shows the other form, which gives the shading model instead.
    EXPECT_TRUE(standard->shaderInfo().startsWith(QStringLiteral("Implementation: ")));
    EXPECT_TRUE(standard->shaderInfo().endsWith(QStringLiteral(" (Maya)")));
    Material* lambert = materialNamed(model.file.data(), QStringLiteral("FBX_DiffuseTextureMaterial"));
    ASSERT_TRUE(lambert);
    EXPECT_EQ(lambert->shaderInfo(), QStringLiteral("Shading model: lambert"));
}

TEST(FixtureScene, A6100FileAndIts7500TwinGiveTheSameScene)
{
    // The macro has to be a string literal, as it is joined to the path next to it at compile
    // time.
    const QString data = QStringLiteral(VX_SOURCE_DIR "/tests/vx_model/scene/data/");
    LoadedModel old = loadModel(data + QStringLiteral("twin_6100.fbx"));
    LoadedModel current = loadModel(data + QStringLiteral("twin_7500.fbx"));
    ASSERT_TRUE(old.file);
    ASSERT_TRUE(current.file);
    EXPECT_EQ(describeScene(old.file.data()), describeScene(current.file.data()));
    // These are plain pointers into the two scenes, so both loaded models must stay alive until
    // the end of the test.
    const QList<PolygonList*> a = old.file->scene()->meshes().at(0)->polygonLists();
    const QList<PolygonList*> b = current.file->scene()->meshes().at(0)->polygonLists();
    ASSERT_EQ(a.size(), 2);
    ASSERT_EQ(b.size(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(a.at(i)->polygons(), b.at(i)->polygons());
    // The twins agreeing would not reveal an error they share, so one triangle's uv points are
    // also compared with fixed values.
    EXPECT_EQ(a.at(0)->polygons().at(0), QPolygonF({QPointF(0, 1), QPointF(1, 1), QPointF(1, 0.5)}));
    // Found nowhere, the stored name is taken in the model's folder and said as stored.
    const Texture* wood = a.at(0)->material()->textureByOrigType(QStringLiteral("DiffuseColor"));
    EXPECT_EQ(wood->origFileName(), data + QStringLiteral("textures/wood.png"));
    EXPECT_EQ(wood->shownFileName(), QStringLiteral("textures/wood.png"));
}
