/*
 * Cuts the areas of each texture that meshes cover out of its image and saves them as separate PNG
 * files. A first pass over meshes and materials collects merged pixel outlines by texture path in
 * mShapes; a second pass over the textures loads each image, looks up its outlines, and masks,
 * crops, scales and saves one cut-out per outline. The first pass must be complete before the
 * second starts, because several meshes can add outlines to the same texture.
 */
#include "shapes/ImageExtractor.h"

#include "geometry/Coordinates.h"
#include "geometry/PolyMerger.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/image/ImageCache.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSet>

#include <cstdio>

namespace vx {

namespace {

// Mesh and texture names come from the model: printed with their control characters escaped.
void writeLine(FILE* stream, const QString& text)
{
    TerminalText::print(stream, {text});
}

// Margin of transparent pixels around each cut-out.
constexpr int kMargin = 16;

} // namespace

// Gathers the polygons of every list that uses the material, scales them to pixels and merges
// them. An empty result means there was nothing to merge or the lists disagree on the UV set.
ShapeList ImageExtractor::getShapes(Mesh* mesh, Material* material, const QSize& textureSize)
{
    QSet<QString> uvSets;
    QList<GPolygon> polygons;
    for (PolygonList* list : mesh->polygonLists()) {
        if (list->material() != material)
            continue;
        // Recorded for each matching list, even one without polygons, so such a list still counts
        // towards the check for multiple UV sets.
        uvSets.insert(list->uvSet());
        for (const QPolygonF& uvPolygon : list->polygons()) {
            GPolygon polygon;
            polygon.reserve(uvPolygon.size());
            // On a 1024 by 512 texture, UV (0.25, 0.5) becomes pixel (256, 256).
            for (const QPointF& uv : uvPolygon)
                polygon.append(
                    QPoint(toCoordinate(textureSize.width() * uv.x()), toCoordinate(textureSize.height() * uv.y())));
            polygons.append(polygon);
        }
    }
    if (polygons.isEmpty()) {
        writeLine(stderr, QStringLiteral("Mesh '") + mesh->name() + QStringLiteral("' is empty; it will be skipped"));
        return ShapeList();
    }
    // Polygons of different UV sets belong to separate layouts, so merging them would join areas
    // that have nothing to do with each other.
    if (uvSets.size() >= 2) {
        writeLine(stderr, QStringLiteral("Mesh '") + mesh->name()
                              + QStringLiteral("' uses multiple uvsets; it will be skipped"));
        return ShapeList();
    }
    writeLine(stdout, QStringLiteral("Mesh '") + mesh->name() + QStringLiteral("': merging ")
                          + QString::number(polygons.size()) + QStringLiteral(" polygons"));
    return PolyMerger::run(polygons, 1);
}

void ImageExtractor::processMeshes(Scene* scene)
{
    for (Mesh* mesh : scene->meshes()) {
        for (Material* material : mesh->materials()) {
            // Until the project has mapped a material's texture types, its textures are found under
            // the types the model gave them.
            const bool mapped = !material->textureTypes().isEmpty();
            const QStringList types = mapped ? material->textureTypes() : material->origTextureTypes();
            for (const QString& type : types) {
                Texture* texture = mapped ? material->textureByType(type) : material->textureByOrigType(type);
                if (!texture)
                    continue;
                const QString path = texture->fileName(false);
                const QSize size = ImageCache::imageSize(path);
                // Appends, so a texture shared by several meshes or materials collects the shapes
                // of all of them. A negative width or height, as in a default QSize, adds nothing.
                if (size.width() >= 0 && size.height() >= 0)
                    mShapes[path] += getShapes(mesh, material, size);
            }
        }
    }
}

void ImageExtractor::splitTextures(Scene* scene, const QString& folder)
{
    const QList<Texture*> textures = scene->allTextures();
    if (textures.isEmpty())
        return;
    // Each texture gets an equal part of the 100 percent, divided further among its shapes: with 4
    // textures and 10 shapes, a texture has 25 and each shape adds 2.5. The return above keeps
    // this from dividing by zero.
    const float share = 100.0f / float(textures.size());
    float value = 0.0f;
    processMeshes(scene);

    for (Texture* texture : textures) {
        const QString path = texture->fileName(false);
        const QString name = texture->fileName(true);
        const QImage image = ImageCache::loadImage(path);
        // For a path that was never collected, value() gives an empty list without inserting an
        // entry.
        const ShapeList shapes = mShapes.value(path);
        if (image.isNull()) {
            writeLine(stderr, QStringLiteral("Failed to load texture '") + path + QStringLiteral("'"));
            continue;
        }
        if (shapes.isEmpty()) {
            writeLine(stderr, QStringLiteral("Texture '") + name
                                  + QStringLiteral("' is not used by any mesh; it will be skipped "));
            continue;
        }
        writeLine(stdout, QStringLiteral("Processing ") + name + QStringLiteral(", extracting ")
                              + QString::number(shapes.size()) + QStringLiteral(" shapes ..."));

        const QFileInfo info(path);
        // baseName() ends at the first dot, so "wood.old.png" goes into "wood.shapes".
        const QString target = (folder.isEmpty() ? KernelPath::folderOf(KernelPath::absolute(path)) : folder)
                               + QLatin1Char('/') + info.baseName() + QStringLiteral(".shapes");
        QDir().mkpath(target);

        const float step = share / float(shapes.size());
        const double scale = texture->scaleFactor();
        int index = 0;
        for (const ShapeWithHoles& shape : shapes) {
            // The mask has the size of the whole texture, so shape coordinates can be used on it
            // without an offset.
            QImage mask(image.size(), QImage::Format_ARGB32);
            mask.fill(Qt::transparent);
            {
                // The inner block ends the painter before the mask is copied.
                QPainter painter(&mask);
                painter.setBrush(QBrush(Qt::red));
                painter.drawPolygon(shape.polygon(), Qt::OddEvenFill);
                // With the default mode, painting with a transparent brush would change nothing;
                // Source overwrites the pixels and so clears the holes.
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.setBrush(QBrush(Qt::transparent));
                for (const GPolygon& hole : shape.holeList())
                    painter.drawPolygon(hole, Qt::OddEvenFill);
                // SourceIn puts the texture's pixels where the mask is opaque and leaves the rest
                // transparent. The red of the mask therefore never shows; only its alpha matters.
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                painter.drawImage(0, 0, image);
            }
            // QImage::copy() fills whatever lies outside the image with transparent pixels, so a
            // shape at the texture's border keeps its full margin. A bounding box of 100 by 50
            // pixels gives a cut-out of 132 by 82.
            const QImage cutOut = mask.copy(
                shape.polygon().boundingRect().adjusted(-kMargin, -kMargin, kMargin, kMargin));
            // A scale factor from the file that gives no usable size leaves the cut-out as it is.
            int width = 0;
            int height = 0;
            // A factor of 0.5 turns 132 by 82 into 66 by 41. Both sides must convert and stay
            // above zero, or the unscaled cut-out is written.
            const bool scalable = tryToCoordinate(cutOut.width() * scale, &width)
                                  && tryToCoordinate(cutOut.height() * scale, &height) && width > 0 && height > 0;
            const QImage written = scalable ? cutOut.scaled(QSize(width, height), Qt::IgnoreAspectRatio,
                                                            Qt::FastTransformation)
                                            : cutOut;
            written.save(
                QStringLiteral("%1/%2.png").arg(target, QString::number(index).rightJustified(4, QLatin1Char('0'))));

            value += step;
            emit progress(int(value));
            // Raised between saving and reporting: files count from 0000.png, while the message
            // counts from 1.
            ++index;
            emit currentTask(tr("Extracting shape %1/%2 from \"%3\"...")
                                 .arg(QString::number(index), QString::number(shapes.size()), name));
        }
    }
}

} // namespace vx
