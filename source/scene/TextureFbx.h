#pragma once

#include "scene/Texture.h"

namespace fbxscene {
class FileTexture;
}

// A file texture of an FBX scene. Textures whose UV transform the packer cannot honour (scale other
// than 1, translation, rotation, cropping, swapped UVs) are blocked.
class TextureFbx : public Texture
{
public:
    TextureFbx(Scene* scene, fbxscene::FileTexture* texture);

    QString namePath() const override;
    QString fileName(bool nameOnly) const override;
    QString origFileName() const override;
    QString textureId() const override;
    int channels() const override { return 5; }
    QString uvSet() const override;
    double scaleFactor() const override;
    QSize textureSize() const override;
    void setOrigFileName(const QString& fileName) override;

    // A texture given a new file name stores its relative name against the folder of the file being
    // written, not of the file it was read from, so a saved copy in another folder still finds it.
    void rebaseRelativeFileName(const QString& folder);

    const fbxscene::FileTexture* fbxTexture() const { return mFbxTexture; }
    void checkTextureConfig();

private:
    fbxscene::FileTexture* mFbxTexture;
};
