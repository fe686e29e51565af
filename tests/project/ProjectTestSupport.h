#pragma once

#include "TestSupport.h"
#include "project/DataModelWriter.h"
#include "project/Project.h"
#include "scene/GraphicsModelFile.h"

#include <QSharedPointer>
#include <QString>

namespace projecttest {

inline QString fixture(const QString& name)
{
    return vxtest::sharedPath(QStringLiteral("fixtures/fbx/%1/%1.fbx").arg(name));
}

// Loads the file and appends it to the project's model files as the window does.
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

// The project file's bytes for a file at `path`.
inline QByteArray projectBytes(Project& project, const QString& path)
{
    DataModelWriter writer;
    return writer.toBytes(&project, path);
}

} // namespace projecttest
