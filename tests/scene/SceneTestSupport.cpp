/*
 * Loads fixture models for the scene tests and turns a loaded scene into plain text that can be
 * compared as a whole. The path comes from fixture(), the project and file from loadModel(), and
 * describeScene() then reads the scene of a file that loaded.
 */
#include "SceneTestSupport.h"

#include "TestSupport.h"
#include "scene/Material.h"
#include "scene/Mesh.h"
#include "scene/PolygonList.h"
#include "scene/Scene.h"
#include "scene/Texture.h"

#include <QTextStream>

namespace scenetest {

QString fixture(const QString& relative)
{
    return vxtest::sharedPath(QStringLiteral("fixtures/fbx/") + relative);
}

// The project is created first because the file is built on a pointer to it, and it stays in the
// result even when loading fails. Only file is emptied then, so callers test file.
LoadedModel loadModel(const QString& path)
{
    LoadedModel model;
    model.project.reset(new Project());
    model.file.reset(new GraphicsModelFile(model.project.data()));
    if (!model.file->load(path))
        model.file.reset();
    return model;
}

// Needs a loaded file. Meshes with their polygon lists come first, then materials, then textures,
// each in the order the scene returns them, so a changed order changes the text.
QString describeScene(GraphicsModelFile* file)
{
    QString text;
    QTextStream out(&text);
    Scene* scene = file->scene();
    for (Mesh* mesh : scene->meshes()) {
        out << "mesh " << mesh->name() << (mesh->isBlocked() ? " blocked" : "") << " uv=" << mesh->uvSetNames().join(',');
        for (const QString& message : mesh->errorMessages())
            out << " [" << message << "]";
        out << "\n";
        for (PolygonList* list : mesh->polygonLists()) {
            // Points are summed over the whole list: two polygons of three points print polygons=2
            // points=6.
            int points = 0;
            for (const QPolygonF& polygon : list->polygons())
                points += int(polygon.size());
            out << "  list " << list->material()->name() << " polygons=" << list->polygons().size() << " points=" << points
                << (list->usesTiling() ? " tiling" : "") << "\n";
        }
    }
    for (Material* material : scene->allMaterials()) {
        out << "material " << material->name() << (material->isBlocked() ? " blocked" : "") << " {"
            << material->shaderInfo() << "}";
        for (const QString& message : material->errorMessages())
            out << " [" << message << "]";
        for (const QString& type : material->origTextureTypes())
            out << " " << type << "=" << material->textureByOrigType(type)->fileName(true);
        out << "\n";
    }
    for (Texture* texture : scene->allTextures()) {
        out << "texture " << texture->fileName(true) << (texture->isBlocked() ? " blocked" : "");
        for (const QString& message : texture->errorMessages())
            out << " [" << message << "]";
        out << "\n";
    }
    return text;
}

} // namespace scenetest
