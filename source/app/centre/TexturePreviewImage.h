#pragma once

#include <QList>
#include <QPixmap>

namespace vx {

class Material;
class Mesh;
class Texture;

// The square preview of a texture card: the texture drawn through the image cache into the top left
// corner at its aspect ratio, over a cross-hatched ground that shows through transparent texels, with
// the UV polygons of the given meshes outlined on top. A texture that cannot be read gives a dark grey
// square with light grey outlines.
class TexturePreviewImage : public QPixmap
{
public:
    // A square of `size` logical pixels at the application's device pixel ratio.
    explicit TexturePreviewImage(int size);

    void setTexture(Material* material, Texture* texture, const QList<Mesh*>& meshes);
    bool fileNotFound() const { return mFileNotFound; }

private:
    int mSize;
    bool mFileNotFound = false;
};

} // namespace vx
