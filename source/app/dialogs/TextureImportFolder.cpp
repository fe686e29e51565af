#include "app/dialogs/TextureImportFolder.h"

#include "project/GlobalSettings.h"
#include "scene/GraphicsModelFile.h"

#include <QFileInfo>

namespace TextureImportFolder {

QString startFolder(const GraphicsModelFile* modelFile)
{
    const QString last = GlobalSettings().lastTextureImportPath();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return modelFile ? QFileInfo(modelFile->filename(false)).absolutePath() : QString();
}

void remember(const QString& chosenFile)
{
    GlobalSettings().setLastTextureImportPath(QFileInfo(chosenFile).absolutePath());
}

} // namespace TextureImportFolder
