#pragma once

#include "model/scene/Texture.h"

#include <QSet>

namespace vx {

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
    QString shownFileName() const override;
    QString undecodableFileName() const override;
    QString textureId() const override;
    // The id the texture has once it belongs to the model file at modelFile.
    QString textureIdIn(const QString& modelFile) const;
    int channels() const override { return 5; }
    QString uvSet() const override;
    double scaleFactor() const override;
    QSize textureSize() const override;
    void setOrigFileName(const QString& fileName) override;

    // Relative names are written against the folder of the file being written, not of the file read,
    // so a saved copy in another folder still finds its images. A texture given a new file name keeps
    // that name; an untouched one is pointed at the file it reads (the stored names may have been
    // found only through a fallback, or be relative to the old folder). Untouched textures that read
    // media embedded in the model (one of `extractedMedia`) keep their names: the media stay with
    // their video, and the extracted copy is temporary.
    void rebaseRelativeFileName(const QString& folder, const QSet<QString>& extractedMedia);

    const fbxscene::FileTexture* fbxTexture() const { return mFbxTexture; }
    void checkTextureConfig();

private:
    fbxscene::FileTexture* mFbxTexture;
};

} // namespace vx
