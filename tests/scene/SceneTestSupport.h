#pragma once

#include "scene/GraphicsModelFile.h"
#include "scene/Project.h"

#include <QSharedPointer>
#include <QString>

namespace scenetest {

// The path of a fixture below the shared FBX fixture folder.
QString fixture(const QString& relative);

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
