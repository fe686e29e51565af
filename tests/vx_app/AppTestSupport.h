#pragma once

#include <QRegularExpression>
#include <QStringList>

#include "ModelFiles.h"
#include "TestSupport.h"
#include "model/project/Project.h"
#include "model/scene/GraphicsModelFile.h"

#include <QSharedPointer>
#include <QString>

using namespace vx;

namespace apptest {

// The texture choosers' filters: the image files the program reads first (PNG, JPEG and its own readers'
// TGA, PSD and WebP among them), then every file.
inline bool offersImagesThenAllFiles(const QStringList& nameFilters)
{
    if (nameFilters.size() != 2 || nameFilters.last() != QStringLiteral("All Files (*)")
        || !nameFilters.first().startsWith(QStringLiteral("Images (")))
        return false;
    static const QRegularExpression separators(QStringLiteral("[ ()]"));
    const QStringList patterns = nameFilters.constFirst().split(separators);
    for (const char* pattern : {"*.png", "*.jpg", "*.tga", "*.psd", "*.webp"}) {
        if (!patterns.contains(QLatin1String(pattern)))
            return false;
    }
    return true;
}

} // namespace apptest
