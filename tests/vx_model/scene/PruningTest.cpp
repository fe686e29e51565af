#include "SceneTestSupport.h"

#include "model/scene/Material.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"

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
    crafted.objects = QStringLiteral(" Material: 32, \"Material::c\", \"\" {\n  ShadingModel: \"phong\"\n }\n")
                      + fileTexture(40, QStringLiteral("kept")) + fileTexture(41, QStringLiteral("twin1"))
                      + fileTexture(42, QStringLiteral("twin2")) + fileTexture(43, QStringLiteral("loose"));
    crafted.connections = QStringLiteral(" C: \"OP\",40,32, \"DiffuseColor\"\n C: \"OP\",41,32, \"SpecularColor\"\n"
                                         " C: \"OP\",42,32, \"SpecularColor\"\n");
    QTemporaryDir dir;
    const LoadedModel model = loadModel(writeFile(dir.path(), QStringLiteral("pruned.fbx"), craftedText(crafted)));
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
    EXPECT_TRUE(scene->allTextures().contains(kept));
    EXPECT_EQ(kept->fileName(true), QStringLiteral("kept.png"));
    for (Texture* texture : scene->allTextures())
        EXPECT_NE(texture->fileName(true), QStringLiteral("loose.png")) << "a texture no material presents is pruned";
}
