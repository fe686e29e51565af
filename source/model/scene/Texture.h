#pragma once

#include "model/scene/SceneNode.h"

#include <QSize>

namespace vx {

class TextureFileMapping;

// A texture of a scene: the image file it is read from (the project's mapped file when there is one)
// and how it is packed.
class Texture : public SceneNode
{
public:
    explicit Texture(Scene* scene);

    // The file to read, or only its file name with nameOnly.
    virtual QString fileName(bool nameOnly) const = 0;
    // The file name as the model stores it, taken where the model names it.
    virtual QString origFileName() const = 0;
    // The file to read as messages name it: fileName(false), but a name the model stores that is found
    // nowhere as the model stores it, not as the place in the model's folder where it was looked for.
    virtual QString shownFileName() const { return fileName(false); }
    // When the file to read is the stored one and that name cannot be opened because it is not
    // UTF-8: the name with its other bytes escaped ("\xFF"). Empty otherwise.
    virtual QString undecodableFileName() const { return QString(); }
    // The key of the texture's file mapping; empty when no mapping refers to it.
    virtual QString textureId() const = 0;
    virtual int channels() const = 0;
    // The UV set the texture asks for; may be empty.
    virtual QString uvSet() const = 0;
    virtual double scaleFactor() const = 0;
    // The mesh's UV set that this texture reads: its own when the mesh has it, the mesh's first for
    // an unnamed or "default" set, else none.
    virtual QString uvSetToUse(Mesh* mesh);
    // The pixel size of the file, from the image cache; throws its Error when it cannot be read.
    virtual QSize textureSize() const = 0;
    virtual void setOrigFileName(const QString& fileName) = 0;

    void setFileMapping(TextureFileMapping* mapping) { mFileMapping = mapping; }
    TextureFileMapping* fileMapping() const { return mFileMapping; }

private:
    TextureFileMapping* mFileMapping = nullptr;
};

} // namespace vx
