#pragma once

#include "TestSupport.h"
#include "project/Project.h"
#include "scene/GraphicsModelFile.h"

#include <QSharedPointer>
#include <QString>

namespace apptest {

// A model of the public FBX fixtures, by its path below fixtures/fbx.
inline QString fixture(const QString& relative)
{
    return vxtest::sharedPath(QStringLiteral("fixtures/fbx/") + relative);
}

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

} // namespace apptest
