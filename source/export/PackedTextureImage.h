#pragma once

#include "packing_model/PolygonSet.h"
#include "packing_model/TextureSet.h"
#include "shapes/PolyShape.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace vx {

namespace QtUniversalImageLoader {
class DrawingAccount;
}

class IAbortCheck;
class OutputSettings;
class PackedTextureSet;
class ShapePlacement;

// The atlas image of one texture type of one packed sheet. Every pixel under a shape is an exact copy
// of one source texel, turned by the shape's quarter turn: no resampling, no blending. Around the
// shapes the colours are extruded outward by half the mesh distance, so that filtering and mip-maps do
// not bleed the background into the shapes; the rest gets the type's background colour.
//
// An atlas of 8192 pixels takes seconds to render, fill and encode: the abort check (not owned, may be
// null) is asked every few milliseconds throughout, and once it answers the work ends with
// AbortedError.
class PackedTextureImage
{
public:
    // The progress function (may be empty) is told the share of the atlas done (0 to 1) as it is
    // cleared, its shapes are copied, it is filled and its rows are encoded.
    explicit PackedTextureImage(const TextureTypeSizeRatio& typeAndSize, const IAbortCheck* abortCheck = nullptr,
                                std::function<void(double share)> progress = {});

    // The run's drawing time (not owned, may be null), for the textures the image cache has dropped
    // since the run decoded them: a drawing among them is drawn again under the run's stop and
    // within its drawing time, as every drawing of the run is.
    void setDrawings(QtUniversalImageLoader::DrawingAccount* drawings) { mDrawings = drawings; }

    // Copies every shape of the polygon set to its place, from the set's texture of this type. A set
    // without a texture of this type is left out. Throws Error naming the file and the cause when the
    // texture cannot be read, and naming the face, its mesh and model and the file when a shape's mask
    // leaves out a texel wholly inside a face the shape moves (PolyShape::texelLeftOut): an atlas with
    // holes must not pass for a finished one.
    void copyShapeImages(const PolygonSetPtr& polygonSet, const QList<ShapePlacement>& placements);
    // Every polygon set of the sheet with its placements, in the sheet's order.
    void copyShapeImages(const PackedTextureSet& sheet);
    // One shape out of its source texture to a pixel position of the atlas at 0, 90, 180 or 270
    // degrees.
    void copyShapeImage(const QImage& source, const PolyShape& shape, const QPoint& position, int angle);

    // For every mask pixel with some alpha, the source pixel at sourceOffset + mask position (clamped
    // to the source, so an anti-aliased edge beyond the border repeats the border texel) replaces the
    // target pixel as it is, alpha included (an Alpha8 target takes the alpha alone). The pixel's
    // place in its source texture, origin + mask position, is turned as a pixel area (a pixel at x
    // going to -x - 1) and moved by position. Target pixels outside the image are skipped; any other
    // angle paints nothing. Asks the abort check (may be null) every few hundred rows. Sets
    // `translucent` (may be null) when a pixel it paints is not opaque, and leaves it as it was otherwise.
    static void paintImageOnImage(const QImage& source, const QPoint& sourceOffset, const QImage& mask, QImage& target,
                                  const QPoint& origin, int angle, const QPoint& position,
                                  const IAbortCheck* abortCheck = nullptr, bool* translucent = nullptr);
    // False for an image without pixels.
    static bool hasTransparentPixels(const QImage& image);

    // Background colour, transparency fill and alpha handling; see saveTexture.
    void postprocessTexture(const OutputSettings* settings);
    // Pixels outside all shapes that are still fully transparent take the type's background colour
    // (alpha 0): a flat normal for "NormalMap", black for every other type.
    void setTransparencyColor();
    // Pixels outside all shapes take the pixel of the filled image.
    void copyExtrudedPixelsToTexture(const QImage& filled);
    // Post-processes the atlas and writes it in the settings' format. The file appears under its name
    // only once completely written. Throws FileError "Failed to save texture file: " with the reason and the path.
    void saveTexture(const QString& path, const OutputSettings* settings);
    // The same into a file the caller opened (and syncs and closes) that goes to `path`.
    void saveTexture(int descriptor, const QString& path, const OutputSettings* settings);

    TextureTypeSizeRatio typeAndSize() const { return mTypeAndSize; }
    QImage texture() const { return mTexture; }
    // Alpha8: the alpha of the shapes' masks at each atlas pixel.
    QImage coverage() const { return mCoverage; }
    bool hasSourceTransparency() const { return mSourceTransparency; }
    // The texture files some of whose pixels this atlas took are not opaque, in the order they were
    // copied: what an atlas format without alpha loses.
    QStringList translucentTextures() const { return mTranslucentTextures; }

private:
    void reportProgress(double share) const;
    // copyShapeImage, giving the mask it copied through and its place in the source.
    QImage copyMaskedImage(const QImage& source, const PolyShape& shape, const QPoint& position, int angle,
                           QRect& rect);
    static QString leftOutText(const PolyShape::LeftOutTexel& leftOut, const QString& fileName);

    TextureTypeSizeRatio mTypeAndSize;
    const IAbortCheck* mAbortCheck;
    QtUniversalImageLoader::DrawingAccount* mDrawings = nullptr;
    QImage mTexture;
    QImage mCoverage;
    bool mSourceTransparency = false;
    QStringList mTranslucentTextures;
    // Whether a pixel copied from the texture being copied was not opaque.
    bool mCopiedTranslucent = false;
    std::function<void(double share)> mProgress;
    // The shares of the atlas before and after the polygon set whose shapes are being copied.
    std::pair<double, double> mSetShares{0.0, 0.0};
};

} // namespace vx
