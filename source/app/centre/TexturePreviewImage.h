#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>

#include <optional>

namespace vx {

class Material;
class Mesh;

// The square preview of a texture card: the texture's image drawn into the top left corner at its
// aspect ratio, over a cross-hatched ground that shows through transparent texels, with the UV polygons
// of the given meshes outlined on top. A texture that cannot be read (a null image) gives a dark grey
// square with light grey outlines; one still being decoded (no image) the ground alone with the outlines.
class TexturePreviewImage : public QPixmap
{
public:
    // A square of `size` logical pixels at the application's device pixel ratio.
    explicit TexturePreviewImage(int size);

    void setTexture(Material* material, const std::optional<QImage>& image, const QList<Mesh*>& meshes);
    bool fileNotFound() const { return mFileNotFound; }

private:
    int mSize;
    bool mFileNotFound = false;
};

} // namespace vx
