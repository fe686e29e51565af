#pragma once

#include <QRegularExpression>
#include <QStringList>

#include "TestSupport.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"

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

// The texture choosers' filters: the image files the program reads first (PNG, JPEG and its own readers'
// TGA, PSD and WebP among them), then every file.
inline bool offersImagesThenAllFiles(const QStringList& nameFilters)
{
    if (nameFilters.size() != 2 || nameFilters.last() != QStringLiteral("All Files (*)")
        || !nameFilters.first().startsWith(QStringLiteral("Images (")))
        return false;
    for (const char* pattern : {"*.png", "*.jpg", "*.tga", "*.psd", "*.webp"}) {
        if (!nameFilters.first().split(QRegularExpression(QStringLiteral("[ ()]"))).contains(QLatin1String(pattern)))
            return false;
    }
    return true;
}

} // namespace apptest
