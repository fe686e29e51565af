/*
 * Settles which folder a texture chooser opens in and which files it offers. The folder is kept in
 * the program's settings, so what remember() stores after one choice steers startFolder() at the
 * next.
 */
#include "app/dialogs/TextureImportFolder.h"

#include "model/project/GlobalSettings.h"
#include "model/scene/GraphicsModelFile.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/image/ImageCache.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vx {

namespace TextureImportFolder {

QString startFolder(const GraphicsModelFile* modelFile)
{
    const QString last = GlobalSettings().lastTextureImportPath();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    // Empty without a model file, so callers have to accept an empty start folder.
    return modelFile ? KernelPath::resolved(KernelPath::folderOf(modelFile->filename(false))) : QString();
}

void remember(const QString& chosenFile)
{
    // Made absolute before the folder is cut off, so a relative name does not depend on a later
    // current folder.
    GlobalSettings().setLastTextureImportPath(
        KernelPath::resolved(KernelPath::folderOf(KernelPath::absolute(chosenFile))));
}

QString fileFilter()
{
    QStringList patterns;
    const QStringList extensions = ImageCache::supportedFileExtensions();
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // ";;" separates Qt's filter entries: png and jpg give "Images (*.png *.jpg);;All Files (*)"
    // when untranslated.
    return QCoreApplication::translate("TextureImportFolder", "Images (%1)").arg(patterns.join(QLatin1Char(' ')))
           + QStringLiteral(";;") + QCoreApplication::translate("TextureImportFolder", "All Files (*)");
}

} // namespace TextureImportFolder

} // namespace vx
