#pragma once

// Model files in a project, as the window adds them (header only: whoever includes it links the model
// library).
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"

#include <QString>

using namespace vx;

namespace vxtest {

// Loads the file and appends it to the project's model files as one undo step, as the window does;
// null when it does not load.
inline GraphicsModelFile* addModel(Project& project, const QString& path)
{
    auto* file = new GraphicsModelFile(&project);
    if (!file->load(path)) {
        delete file;
        return nullptr;
    }
    project.graphicsModelFilesProp()->add(file, QStringLiteral("add model file"));
    return file;
}

} // namespace vxtest
