#include "model/scene/TextureFbx.h"

#include "model/project/TextureFileMapping.h"
#include "model/scene/GraphicsModelFile.h"
#include "platform/fbxscene/SceneGraph.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/image/ImageCache.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace vx {

TextureFbx::TextureFbx(Scene* scene, fbxscene::FileTexture* texture)
    : Texture(scene)
    , mFbxTexture(texture)
{
    checkTextureConfig();
}

namespace {

// Compared in single precision, as the texture's transform is applied by renderers: 1.000005 passes.
bool isUnitScale(double value)
{
    const float s = float(value);
    return std::fabs(s - 1.0f) * 100000.0f <= std::min(std::fabs(s), 1.0f);
}

bool isZero(double value)
{
    return float(value) == 0.0f;
}

} // namespace

void TextureFbx::checkTextureConfig()
{
    const fbxscene::FileTexture* t = mFbxTexture;
    if (!isUnitScale(t->scaleU()) || !isUnitScale(t->scaleV()))
        setBlocked(QStringLiteral("uv scale factors != 1 not supported"));
    if (!isZero(t->translationU()) || !isZero(t->translationV()))
        setBlocked(QStringLiteral("uv translation offsets not supported"));
    if (!isZero(t->rotationU()) || !isZero(t->rotationV()) || !isZero(t->rotationW()))
        setBlocked(QStringLiteral("uv rotation not supported"));
    if (t->croppingBottom() != 0 || t->croppingLeft() != 0 || t->croppingTop() != 0 || t->croppingRight() != 0)
        setBlocked(QStringLiteral("uv cropping not supported"));
    if (t->swapUV())
        setBlocked(QStringLiteral("uv swapping not supported"));
}

QString TextureFbx::namePath() const
{
    const SceneNode* sceneNode = parent();
    return (sceneNode ? sceneNode->namePath() : QString()) + QStringLiteral("Texture '") + fileName(true)
           + QStringLiteral("': ");
}

QString TextureFbx::origFileName() const
{
    // The name the scene was built with: where the kernel had a file for it, a backslash is part of that
    // file's name; a relative name found nowhere is made whole in the model's folder, as the Windows
    // program that wrote it meant it.
    return mFbxTexture->fileName();
}

QString TextureFbx::shownFileName() const
{
    if (fileMapping() && !fileMapping()->mappedFileName().isEmpty())
        return fileName(false);
    return mFbxTexture->shownFileName();
}

QString TextureFbx::fileName(bool nameOnly) const
{
    QString name;
    if (fileMapping())
        name = fileMapping()->mappedFileName();
    if (name.isEmpty())
        name = origFileName();
    return nameOnly ? QFileInfo(name).fileName() : name;
}

QString TextureFbx::undecodableFileName() const
{
    if (fileMapping() && !fileMapping()->mappedFileName().isEmpty())
        return QString();
    return mFbxTexture->undecodableFileName();
}

QString TextureFbx::textureId() const
{
    const GraphicsModelFile* file = modelFile();
    return textureIdIn(file ? file->filename(false) : QString());
}

QString TextureFbx::textureIdIn(const QString& path) const
{
    return path + QLatin1Char(':') + keyInModel();
}

QString TextureFbx::keyInModel() const
{
    const QString key = sharedKey();
    return mKeyRank > 1 ? key + QLatin1Char('/') + QString::number(mKeyRank) : key;
}

QString TextureFbx::sharedKey() const
{
    // A texture found nowhere that stores no FileName was read as a procedural map, keyed by its own name,
    // and projects map it by that key still.
    const bool keyedByName = !mFbxTexture->isLookedUpAsNamed() && mFbxTexture->storedFileName().isEmpty();
    // What the model names, not the copy read: a texture that embeds its file is keyed as those naming it.
    const QString stored = keyedByName ? QString() : mFbxTexture->namedFileName();
    const QString name = QFileInfo(stored).fileName();
    if (!name.isEmpty() && !QFileInfo(stored).isDir())
        return name;
    return QLatin1Char('[') + mFbxTexture->name() + QLatin1Char(']');
}

QString TextureFbx::namedFile() const
{
    return KernelPath::physical(mFbxTexture->namedFileName());
}

QString TextureFbx::uvSet() const
{
    return mFbxTexture->uvSet();
}

double TextureFbx::scaleFactor() const
{
    return fileMapping() ? fileMapping()->scaleFactor() : 1.0;
}

QSize TextureFbx::textureSize() const
{
    return ImageCache::imageSize(fileName(false));
}

void TextureFbx::setOrigFileName(const QString& fileName)
{
    if (fileName == origFileName())
        return;
    const GraphicsModelFile* file = modelFile();
    const QString modelFolder = KernelPath::absolute(KernelPath::folderOf(file ? file->filename(false) : QString()));
    const QString relative = KernelPath::relative(modelFolder, KernelPath::absolute(fileName));
    mFbxTexture->setFileName(fileName);
    mFbxTexture->setRelativeFileName(relative);
    // Textures given one file read it alike.
    mKeyRank = 1;
    setFileMapping(nullptr);
}

void TextureFbx::rebaseRelativeFileName(const QString& folder, const QSet<QString>& extractedMedia)
{
    if (!mFbxTexture->isRenamed()) {
        const QString file = fileName(false);
        if (file.isEmpty() || extractedMedia.contains(file) || !QFileInfo(file).isFile())
            return; // nothing better to point at: the names stay as the model stores them
        // Named without "..", as the kernel finds it: other programs reading the saved model may take
        // "link/.." by text.
        mFbxTexture->setFileName(KernelPath::resolved(KernelPath::absolute(file)));
    }
    if (mFbxTexture->fileName().isEmpty())
        return;
    mFbxTexture->setRelativeFileName(KernelPath::relative(folder, mFbxTexture->fileName()));
}

} // namespace vx
