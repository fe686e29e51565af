/*
 * Loads small crafted FBX files and checks which textures a scene keeps and what reason it gives
 * for a file texture that ends up with no texture type. Each test puts together objects and
 * connection lines as text, writes them into a temporary folder, loads the result and inspects the
 * scene. Numeric ids tie the pieces together: an "OP" line links a child id to a named property of
 * a parent id, an "OO" line links two objects directly. The skeleton from craftedText already has
 * materials 30 and 31 on its mesh node, and the tests add a material 32 that is linked to no node.
 */
#include "SceneTestSupport.h"

#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "model/scene/SceneFbx.h"
#include "model/scene/Texture.h"
#include "platform/fbxscene/SceneGraph.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vx;

using namespace scenetest;

// Regression: a blocked material that no mesh uses stays for its messages, but its textures were
// pruned as unused and the material pointed at deleted textures.
TEST(Pruning, BlockedUnusedMaterialKeepsItsTextures)
{
    CraftedModel crafted;
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                   QStringLiteral("IndexToDirect"), QStringLiteral("0,0,1,0,1,1,0,1"),
                                   QStringLiteral("0,1,2,0,2,3"));
    // Material 32 has no line linking it to mesh node 20, which is what makes it unused. Texture
    // 43 appears in no connection at all.
    crafted.objects = QStringLiteral(" Material: 32, \"Material::c\", \"\" {\n  ShadingModel: \"phong\"\n }\n")
                      + fileTexture(40, QStringLiteral("kept")) + fileTexture(41, QStringLiteral("twin1"))
                      + fileTexture(42, QStringLiteral("twin2")) + fileTexture(43, QStringLiteral("loose"));
    // Textures 41 and 42 share SpecularColor on material 32, while 40 has DiffuseColor to itself.
    // The test expects a blocked material that still has one unambiguous texture to look up.
    crafted.connections = QStringLiteral(" C: \"OP\",40,32, \"DiffuseColor\"\n C: \"OP\",41,32, \"SpecularColor\"\n"
                                         " C: \"OP\",42,32, \"SpecularColor\"\n");
    QTemporaryDir dir;
    const LoadedModel model = loadModel(writeFile(dir.path(), QStringLiteral("pruned.fbx"), craftedText(crafted)));
    // The file is null when loading failed, so the test has to stop here before it is
    // dereferenced.
    ASSERT_TRUE(model.file);
    Scene* scene = model.file->scene();
    Material* blocked = nullptr;
    for (Material* material : scene->allMaterials())
        if (material->name() == QLatin1String("c"))
            blocked = material;
    ASSERT_TRUE(blocked) << "an unused material that is blocked stays";
    ASSERT_TRUE(blocked->isBlocked());
    Texture* kept = blocked->textureByOrigType(QStringLiteral("DiffuseColor"));
    ASSERT_TRUE(kept);
    // Compares pointers, so a texture that the material still holds but the scene has dropped from
    // its list fails here.
    EXPECT_TRUE(scene->allTextures().contains(kept));
    EXPECT_EQ(kept->fileName(true), QStringLiteral("kept.png"));
    for (Texture* texture : scene->allTextures())
        EXPECT_NE(texture->fileName(true), QStringLiteral("loose.png")) << "a texture no material presents is pruned";
}

// Regression: every texture of no texture type was said to be "inside layered or procedural textures or on
// properties no texture type reads", one connected to nothing too.
TEST(Pruning, TexturesOfNoTypeSayWhy)
{
    CraftedModel crafted;
    crafted.uvElements = uvElement(0, QStringLiteral("map1"), QStringLiteral("ByPolygonVertex"),
                                   QStringLiteral("IndexToDirect"), QStringLiteral("0,0,1,0,1,1,0,1"),
                                   QStringLiteral("0,1,2,0,2,3"));
    // Adds one parent of each special kind: an unused material (32), a layered texture (50), a
    // procedural texture (51) and a file texture with an empty file name (52).
    crafted.objects = QStringLiteral(" Material: 32, \"Material::c\", \"\" {\n  ShadingModel: \"phong\"\n }\n"
                                     " LayeredTexture: 50, \"LayeredTexture::layers\", \"\" {\n }\n"
                                     " ProceduralTexture: 51, \"ProceduralTexture::noise\", \"\" {\n }\n"
                                     " Texture: 52, \"Texture::tweak\", \"\" {\n  FileName: \"\"\n }\n")
                      + fileTexture(40, QStringLiteral("wood")) + fileTexture(41, QStringLiteral("loose"))
                      + fileTexture(42, QStringLiteral("layer")) + fileTexture(43, QStringLiteral("noisy"))
                      + fileTexture(44, QStringLiteral("bump")) + fileTexture(45, QStringLiteral("unread"))
                      + fileTexture(46, QStringLiteral("spare")) + fileTexture(47, QStringLiteral("second"))
                      + fileTexture(48, QStringLiteral("both"));
    // Texture 40 has DiffuseColor of material 30 to itself but shares that property of material 31
    // with 47. Texture 48 has two parents, the layered texture 50 and an unread property of
    // material 31, so two reasons apply to it. Texture 41 is left out on purpose.
    crafted.connections = QStringLiteral(" C: \"OP\",40,30, \"DiffuseColor\"\n"
                                         " C: \"OP\",50,30, \"EmissiveColor\"\n C: \"OO\",42,50\n"
                                         " C: \"OP\",51,30, \"SpecularColor\"\n C: \"OP\",43,51, \"Map\"\n"
                                         " C: \"OP\",52,30, \"Bump\"\n C: \"OO\",44,52\n"
                                         " C: \"OP\",45,31, \"SomeUnreadProp\"\n"
                                         " C: \"OP\",46,32, \"DiffuseColor\"\n"
                                         " C: \"OP\",40,31, \"DiffuseColor\"\n C: \"OP\",47,31, \"DiffuseColor\"\n"
                                         " C: \"OO\",48,50\n C: \"OP\",48,31, \"SomeUnreadProp\"\n");
    QTemporaryDir dir;
    const LoadedModel model = loadModel(writeFile(dir.path(), QStringLiteral("reasons.fbx"), craftedText(crafted)));
    ASSERT_TRUE(model.file);
    // The queries for textures without a type are called through SceneFbx, so the general scene
    // pointer has to be cast first.
    const auto* scene = dynamic_cast<const SceneFbx*>(model.file->scene());
    ASSERT_TRUE(scene);
    QStringList reasons;
    for (const fbxscene::FileTexture* texture : scene->texturesOfNoType())
        reasons.append(texture->name() + QStringLiteral(": ") + scene->whyOfNoType(texture));
    // The order is part of the check and matches the order of the objects in the file: "tweak"
    // (52) is written before textures 40 to 48. "wood" (40) is absent because material 30 gives it
    // a type. For "both" the property reason comes first, although its link to the layered texture
    // is the earlier connection line.
    EXPECT_EQ(reasons, (QStringList{
                           QStringLiteral("tweak: a map with no file name"),
                           QStringLiteral("loose: connected to nothing"),
                           QStringLiteral("layer: inside a layered texture"),
                           QStringLiteral("noisy: inside a procedural texture"),
                           QStringLiteral("bump: under a map with no file name"),
                           QStringLiteral("unread: on a material property no texture type reads"),
                           QStringLiteral("spare: on a material no mesh uses"),
                           QStringLiteral("second: on a material whose meshes are left as they are"),
                           QStringLiteral("both: on a material property no texture type reads and inside a layered "
                                          "texture"),
                       }));
}
