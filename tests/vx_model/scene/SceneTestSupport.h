#pragma once

#include "TestSupport.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"

#include <QSharedPointer>
#include <QString>

#include <ostream>

using namespace vx;

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace scenetest {

// A project with one model file loaded from `path`; the file is null when loading failed.
struct LoadedModel
{
    QSharedPointer<Project> project;
    QSharedPointer<GraphicsModelFile> file;
};
LoadedModel loadModel(const QString& path);

// A readable summary of a loaded scene: meshes (blocked state, messages, UV sets, lists with polygon
// and point counts and material), materials (textures by type, blocked state) and textures.
QString describeScene(GraphicsModelFile* file);

} // namespace scenetest

namespace scenetest {

// A small ASCII 7.5 model: one mesh "quad" of two triangles (0,1,2) and (0,2,3) over four control
// points, on a node with materials "a" and "b". The layer elements, further objects and connections
// are given as FBX text.
struct CraftedModel
{
    QString uvElements;
    QString materialElement = QStringLiteral(
        "LayerElementMaterial: 0 {\n MappingInformationType: \"ByPolygon\"\n ReferenceInformationType: "
        "\"IndexToDirect\"\n Materials: *2 {\n a: 0,1\n }\n }\n");
    QString objects;
    QString connections;
};
QString craftedText(const CraftedModel& model);
// Writes the text to `fileName` in `folder` and returns the path.
QString writeFile(const QString& folder, const QString& fileName, const QString& text);

// A file texture object named `name`, reading "<name>.png", with the given Properties70 lines.
QString fileTexture(int id, const QString& name, const QString& properties = QString());

// A UV layer element in ASCII 7.5 form.
QString uvElement(int layer, const QString& name, const QString& mapping, const QString& reference, const QString& uvs,
                  const QString& indices = QString());

} // namespace scenetest
