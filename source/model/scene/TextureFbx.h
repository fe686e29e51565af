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
    // The id the texture has once it belongs to the model file at modelFile: that path, ":" and keyInModel().
    QString textureIdIn(const QString& modelFile) const;
    // The texture's part of its id: sharedKey(), followed by "/2", "/3"... for the second, third... file of the
    // model's textures of that key (a file's name holds no "/", a texture's name in brackets ends with "]").
    QString keyInModel() const;
    // The key projects store for the texture: the last part of the name the model stores for it, or its
    // object's name in square brackets where it stores none (or a folder's).
    QString sharedKey() const;
    // The file the texture's stored names lead to, as the kernel reaches it (links and "." steps gone), whether
    // the texture reads it or a copy its model embeds: textures naming one file, however they spell it, share
    // one key; those naming others are keyed apart (SceneFbx::keyTexturesApart).
    QString namedFile() const;
    void setKeyRank(int rank) { mKeyRank = rank; }
    // Whether a material of a mesh the model keeps reads the texture (set as the scene is keyed): those
    // others are kept only for their messages, and never take a key or a found file from one the run packs.
    bool isReadByMesh() const { return mReadByMesh; }
    void setReadByMesh(bool read) { mReadByMesh = read; }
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
    int mKeyRank = 1;
    bool mReadByMesh = true;
};

} // namespace vx
