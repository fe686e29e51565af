// Every fixture model loads into a scene; a few are checked against hand-verified expectations.
#include "SceneTestSupport.h"

#include "scene/Material.h"
#include "scene/Mesh.h"
#include "scene/PolygonList.h"
#include "scene/Scene.h"
#include "scene/Texture.h"

#include <gtest/gtest.h>

#include <QDirIterator>

using namespace scenetest;

// Loads each model in its own project and checks links that hold for every scene, not the content
// of a particular one.
TEST(FixtureScene, EveryFixtureLoadsIntoAScene)
{
    QDirIterator it(fixture(QString()), {QStringLiteral("*.fbx"), QStringLiteral("*.FBX")}, QDir::Files,
                    QDirIterator::Subdirectories);
    int count = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        LoadedModel model = loadModel(path);
        // loadModel() leaves file empty on a failed load, so this has to stop the test before the
        // scene is reached.
        ASSERT_TRUE(model.file) << path.toStdString();
        Scene* scene = model.file->scene();
        ASSERT_NE(scene, nullptr);
        EXPECT_FALSE(scene->meshes().isEmpty()) << path.toStdString();
        // The scene's invariants: a mesh's materials are the scene's, a list's material is its mesh's.
        for (Mesh* mesh : scene->meshes()) {
            for (Material* material : mesh->materials())
                EXPECT_TRUE(scene->allMaterials().contains(material));
            for (PolygonList* list : mesh->polygonLists())
                EXPECT_TRUE(mesh->materials().contains(list->material()));
            // A blocked mesh has to say why; messages on an unblocked mesh are allowed.
            if (mesh->isBlocked()) {
                EXPECT_FALSE(mesh->errorMessages().isEmpty());
            }
        }
        for (Material* material : scene->allMaterials())
            for (const QString& type : material->origTextureTypes())
                EXPECT_TRUE(scene->allTextures().contains(material->textureByOrigType(type)));
        ++count;
    }
    // Without the exact number a wrong folder would pass, as the loop would never run. Adding or
    // removing a fixture means changing it.
    EXPECT_EQ(count, 24);
}
