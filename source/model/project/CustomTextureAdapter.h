#pragma once

#include "model/scene/Texture.h"

namespace vx {

class CustomTexture;

// Presents a custom texture inside a scene, so that views and the packer treat it like a texture the
// model brings. The record stays the project's; the adapter belongs to the scene it was added to.
class CustomTextureAdapter : public Texture
{
public:
    CustomTextureAdapter(Scene* scene, CustomTexture* customTexture);
    ~CustomTextureAdapter() override;

    QString namePath() const override;
    QString fileName(bool nameOnly) const override;
    QString origFileName() const override;
    // Custom textures have no file mapping, so no id.
    QString textureId() const override { return QString(); }
    int channels() const override { return 5; }
    QString uvSet() const override;
    double scaleFactor() const override;
    QSize textureSize() const override;
    // The record names the file; the packer's renaming does not apply.
    void setOrigFileName(const QString&) override { }

    CustomTexture* customTexture() const { return mCustomTexture; }

private:
    CustomTexture* mCustomTexture;
};

} // namespace vx
