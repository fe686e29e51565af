#pragma once

#include "geometry/ShapeWithHoles.h"
#include "shapes/PolygonSubList.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace vx {

class IAbortCheck;
class PolygonList;

// One packable shape of a texture set: the merged outline with its holes on the integer UV grid
// (PolygonsToShapes::integerScaleFactor units per texture side), and the source polygons it stands
// for. Immutable once made; every operation works on local copies, so shapes can be used from
// several threads at once.
class PolyShape
{
public:
    PolyShape() = default;
    PolyShape(const ShapeWithHoles& shape, const QList<PolygonSubList>& polygonLists)
        : mPolygonLists(polygonLists)
        , mShape(shape)
    {
    }

    QList<PolygonSubList> polygonLists() const { return mPolygonLists; }
    // In grid units.
    ShapeWithHoles shape() const { return mShape; }

    // The anti-aliased coverage of the shape at a texture of that size, as an Alpha8 image covering
    // the pixels the shape touches; `rect` receives the image's place in the texture. A shape that
    // touches no pixel gives a null image and an empty rect at the shape's place.
    QImage drawMask(const QSize& textureSize, bool outline, QRect& rect) const;
    // The same, for a caller that must hear a stop: a shape large enough to take long is drawn where a
    // stop need not wait for it (callStoppable), so that once the abort check (may be null) answers,
    // AbortedError ends the wait at once.
    QImage drawMask(const QSize& textureSize, bool outline, QRect& rect, const IAbortCheck* abortCheck) const;

    // The traced outline of the mask in texture pixels, simplified by ShapeOptimizer unless level is
    // 0. Always one shape that covers every pixel the mask touches: parts that trace apart are
    // bridged into one outline, and a shape too small to touch a pixel becomes the 1 x 1 pixel it
    // lies in. Passes TracerError and Clipper's exceptions on. The abort check (may be null) is asked
    // between the steps of drawing, tracing and simplifying; once it answers, AbortedError ends it.
    ShapeWithHoles pixelShape(const QSize& textureSize, int level, const IAbortCheck* abortCheck = nullptr) const;

    // A face of the shape's polygon lists with a texel of a texture of that size wholly inside it (no
    // edge of the face passing through the texel, its centre inside) to which the mask, drawMask's
    // image placed at rect, gives no alpha: copied through the mask, the face would lose that texel.
    struct LeftOutTexel
    {
        PolygonList* list = nullptr;
        int face = -1;
        QPoint texel;
    };
    // The first such face and texel, in the order of the lists and their faces; none when the mask
    // holds every texel of every face. The abort check (may be null) is asked every few thousand
    // faces; once it answers, AbortedError ends it.
    std::optional<LeftOutTexel> texelLeftOut(const QImage& mask, const QRect& rect, const QSize& textureSize,
                                             const IAbortCheck* abortCheck = nullptr) const;

private:
    QList<PolygonSubList> mPolygonLists;
    ShapeWithHoles mShape;
};

} // namespace vx
