#pragma once

#include "geometry/ShapeWithHoles.h"

#include <QHash>
#include <QObject>
#include <QSize>
#include <QString>

namespace vx {

class Material;
class Mesh;
class Scene;

// Diagnostic export: cuts the merged UV shapes of every texture of a scene out of the texture and
// writes each as a PNG into a "<texture base name>.shapes" folder. Reports progress through its
// signals and a line per mesh and texture on standard output or standard error.
class ImageExtractor : public QObject
{
    Q_OBJECT
public:
    ImageExtractor() = default;
    ~ImageExtractor() override = default;

    // folder: where the ".shapes" folders go; empty puts each beside its texture file. Throws the
    // image cache's Error for a texture whose size cannot be read, before anything is written.
    void splitTextures(Scene* scene, const QString& folder);
    void processMeshes(Scene* scene);
    // The merged shapes of the mesh's polygons that use the material, in pixels of a texture of
    // that size.
    ShapeList getShapes(Mesh* mesh, Material* material, const QSize& textureSize);

signals:
    void progress(int percent);
    void currentTask(const QString& text);

private:
    QHash<QString, ShapeList> mShapes;
};

} // namespace vx
