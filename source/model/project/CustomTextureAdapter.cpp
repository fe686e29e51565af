/*
 * Answers a scene's questions about a custom texture by reading the project's record at each call,
 * so edits to the record show without any update here, and the record has to live as long as the
 * adapter is asked.
 */
#include "model/project/CustomTextureAdapter.h"

#include "model/project/CustomTexture.h"
#include "model/scene/Scene.h"
#include "qel_tools/image/ImageCache.h"

namespace vx {

CustomTextureAdapter::CustomTextureAdapter(Scene* scene, CustomTexture* customTexture)
    : Texture(scene)
    , mCustomTexture(customTexture)
{
}

CustomTextureAdapter::~CustomTextureAdapter() = default;

QString CustomTextureAdapter::namePath() const
{
    // Without a parent the prefix is empty, leaving for example "Texture 'wood.png': ".
    const SceneNode* owner = parent();
    return (owner ? owner->namePath() : QString()) + QStringLiteral("Texture '") + fileName(true)
           + QStringLiteral("': ");
}

QString CustomTextureAdapter::fileName(bool nameOnly) const
{
    return mCustomTexture->fileName(nameOnly);
}
QString CustomTextureAdapter::origFileName() const
{
    return mCustomTexture->fileName(false);
}
QString CustomTextureAdapter::uvSet() const
{
    return mCustomTexture->uvSet();
}
double CustomTextureAdapter::scaleFactor() const
{
    return mCustomTexture->scaleFactor();
}
QSize CustomTextureAdapter::textureSize() const
{
    // The record stores no size, so it is taken from the image at the full path.
    return ImageCache::imageSize(mCustomTexture->fileName(false));
}

} // namespace vx
