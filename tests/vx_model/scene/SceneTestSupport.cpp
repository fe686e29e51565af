/*
 * Builds FBX files for tests, loads them and renders loaded scenes as text. A crafted file grows
 * from the inside out: uvElement and fileTexture return fragments, the caller collects them in a
 * CraftedModel, craftedText sets them into a fixed skeleton, writeFile stores the text and
 * loadModel reads it back. The fragments must agree on object ids, because connection lines name
 * objects by id alone.
 */
#include "SceneTestSupport.h"

#include "TestSupport.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"

#include <QTextStream>

using namespace vx;

namespace scenetest {

// The project is created first because the file is constructed with a raw pointer to it.
// LoadedModel declares the project before the file, so its file reference is released first.
LoadedModel loadModel(const QString& path)
{
    LoadedModel model;
    model.project.reset(new Project());
    model.file.reset(new GraphicsModelFile(model.project.data()));
    if (!model.file->load(path))
        model.file.reset();
    return model;
}

// Expects a file that loaded. Entries follow the order of the scene's own lists, so a change of
// order changes the text.
QString describeScene(GraphicsModelFile* file)
{
    QString text;
    QTextStream out(&text);
    Scene* scene = file->scene();
    for (Mesh* mesh : scene->meshes()) {
        out << "mesh " << mesh->name() << (mesh->isBlocked() ? " blocked" : "")
            << " uv=" << mesh->uvSetNames().join(QLatin1Char(','));
        for (const QString& message : mesh->errorMessages())
            out << " [" << message << "]";
        out << "\n";
        for (PolygonList* list : mesh->polygonLists()) {
            // Counts polygon corners and not distinct points: two triangles over four control
            // points add up to 6 when they are in one list.
            int points = 0;
            for (const QPolygonF& polygon : list->polygons())
                points += int(polygon.size());
            out << "  list " << list->material()->name() << " polygons=" << list->polygons().size()
                << " points=" << points << (list->usesTiling() ? " tiling" : "") << "\n";
        }
    }
    for (Material* material : scene->allMaterials()) {
        out << "material " << material->name() << (material->isBlocked() ? " blocked" : "") << " {"
            << material->shaderInfo() << "}";
        for (const QString& message : material->errorMessages())
            out << " [" << message << "]";
        // Relies on every original type the material lists having a texture, since the lookup
        // result is used directly.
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

#include <QFile>

namespace scenetest {

QString craftedText(const CraftedModel& model)
{
    // A negative index closes a polygon and stores the bitwise complement of the corner: -3 is
    // corner 2 and -4 is corner 3, giving (0,1,2) and (0,2,3). Ids 10, 20, 30 and 31 are taken, so
    // added objects need others. All four texts go into one arg call, so a percent sign inside one
    // of them is not taken for a placeholder.
    return QStringLiteral("; FBX 7.5.0 project file\n"
                          "FBXHeaderExtension:  {\n FBXVersion: 7500\n}\n"
                          "Objects:  {\n"
                          " Geometry: 10, \"Geometry::quad\", \"Mesh\" {\n"
                          "  Vertices: *12 {\n a: 0,0,0,1,0,0,1,1,0,0,1,0\n }\n"
                          "  PolygonVertexIndex: *6 {\n a: 0,1,-3,0,2,-4\n }\n"
                          "%1%2"
                          " }\n"
                          " Model: 20, \"Model::quad\", \"Mesh\" {\n }\n"
                          " Material: 30, \"Material::a\", \"\" {\n  ShadingModel: \"phong\"\n }\n"
                          " Material: 31, \"Material::b\", \"\" {\n  ShadingModel: \"phong\"\n }\n"
                          "%3"
                          "}\n"
                          "Connections:  {\n"
                          " C: \"OO\",20,0\n C: \"OO\",10,20\n C: \"OO\",30,20\n C: \"OO\",31,20\n"
                          "%4"
                          "}\n")
        .arg(model.uvElements, model.materialElement, model.objects, model.connections);
}

// The folder must already exist. The result is a null string when the file cannot be opened.
QString writeFile(const QString& folder, const QString& fileName, const QString& text)
{
    const QString path = folder + QLatin1Char('/') + fileName;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(text.toUtf8());
    return path;
}

// The name is used for both the object and its PNG file. The texture is attached to nothing until
// the caller adds a connection line with its id.
QString fileTexture(int id, const QString& name, const QString& properties)
{
    return QStringLiteral(
               " Texture: %1, \"Texture::%2\", \"\" {\n  Properties70:  {\n%3  }\n  FileName: \"%2.png\"\n }\n")
        .arg(QString::number(id), name, properties);
}

QString uvElement(int layer, const QString& name, const QString& mapping, const QString& reference, const QString& uvs,
                  const QString& indices)
{
    QString text = QStringLiteral("  LayerElementUV: %1 {\n  Name: \"%2\"\n  MappingInformationType: \"%3\"\n"
                                  "  ReferenceInformationType: \"%4\"\n")
                       .arg(QString::number(layer), name, mapping, reference);
    // The array size counts single numbers and not pairs: "0,0,1,0,1,1,0,1" is written as *8 and
    // holds four UV points. A null string leaves the whole block out.
    if (!uvs.isNull())
        text +=
            QStringLiteral("  UV: *%1 {\n a: %2\n }\n").arg(QString::number(uvs.split(QLatin1Char(',')).size()), uvs);
    // Left out for direct elements, which have no index array. "0,1,2,0,2,3" gives *6, one index
    // for each corner of the two triangles.
    if (!indices.isNull())
        text += QStringLiteral("  UVIndex: *%1 {\n a: %2\n }\n")
                    .arg(QString::number(indices.split(QLatin1Char(',')).size()), indices);
    return text + QStringLiteral("  }\n");
}

} // namespace scenetest
