/*
 * Sets up the stored properties of a project and gives typed access to them. The constructor adds
 * each property under a name, and its accessor looks it up by that same name and type, so the two
 * must be changed together.
 */
#include "scene/Project.h"

#include "scene/GraphicsModelFile.h"
#include "scene/GraphicsModelFileFbx.h"
#include "scene/TextureFileMapping.h"
#include "scene/TextureTypeMapping.h"

Project::Project() : GProject(QStringLiteral("vellumix3d_project"))
{
    addProperty(new PropertyFilename(this, QStringLiteral("filename"), QString()));
    addProperty(new PropertyListT<GraphicsModelFile>(this, QStringLiteral("model_files"), false));
    addProperty(new TextureFileList(this, QStringLiteral("texture_files")));
    addProperty(new TextureTypeList(this, QStringLiteral("texture_types")));
}

Project::~Project() = default;

PropertyFilename* Project::filename() const
{
    return property<PropertyFilename>(QStringLiteral("filename"));
}

PropertyListT<GraphicsModelFile>* Project::graphicsModelFilesProp() const
{
    return property<PropertyListT<GraphicsModelFile>>(QStringLiteral("model_files"));
}

TextureFileList* Project::textureFiles() const
{
    return property<TextureFileList>(QStringLiteral("texture_files"));
}

TextureTypeList* Project::textureTypes() const
{
    return property<TextureTypeList>(QStringLiteral("texture_types"));
}

// Without all, only files with a loaded scene are returned: of three files with one loaded, that
// one. The order of the project's list is kept.
QList<GraphicsModelFile*> Project::graphicsModelFiles(bool all) const
{
    QList<GraphicsModelFile*> result;
    // Used without a null test; it relies on the constructor having added "model_files".
    PropertyListT<GraphicsModelFile>* list = graphicsModelFilesProp();
    for (int i = 0; i < list->count(); ++i) {
        GraphicsModelFile* file = list->at(i);
        if (all || file->scene())
            result.append(file);
    }
    return result;
}

void Project::clearTempDirectory()
{
    // A static call, so it works without a loaded model file.
    GraphicsModelFileFbx::clearTempDirectory();
}
