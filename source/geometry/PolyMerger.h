#pragma once

#include "geometry/GPolygon.h"
#include "geometry/ShapeWithHoles.h"

#include <QList>
#include <QPoint>

#include <vector>

namespace vx {

class IAbortCheck;

// Turns the polygons of one texture set (merge grid units, or texture pixels with a pixel size of 1)
// into shapes: clockwise outer polygons with their counter-clockwise holes. Copies of a polygon count
// once; neighbouring faces are fused by cancelling the edges they share; faces that collapse to a
// point, a line or less than one texel are kept alive by small placeholder areas, so that they still
// lie inside some shape; pieces touching at a single vertex are joined into one polygon; every hole
// goes to the innermost shape whose outline holds its area. Stateless; exceptions of the Clipper operations pass
// through. The abort check (may be null) is asked between the steps and between pieces of each step;
// once it answers, the merge ends with AbortedError.
class PolyMerger
{
public:
    // pixelSize: grid units per texel, at least 1. Every returned shape has an image size of 0 x 0.
    static ShapeList run(const QList<GPolygon>& input, int pixelSize, const IAbortCheck* abortCheck = nullptr);

    // The polygons without the later copies of each: a copy has the same points in the same order, from
    // whichever start point. A copy running the other way is kept: its own placeholders differ (a
    // counter-clockwise polygon is always widened).
    static QList<GPolygon> withoutCopies(const QList<GPolygon>& polygons, const IAbortCheck* abortCheck = nullptr);

    // The areas that keep collapsed, sub-texel and thin polygons alive in the union; with `sources`, the
    // index of the polygon each placeholder stands for.
    static QList<GPolygon> placeholdersForCollapsedPolygons(const QList<GPolygon>& polygons, int pixelSize,
                                                            const IAbortCheck* abortCheck = nullptr,
                                                            std::vector<int>* sources = nullptr);
    // Cancels every edge against an edge running the other way, then chains the remaining edges
    // into polygons.
    static QList<GPolygon> mergeMeshPolygons(const QList<GPolygon>& polygons, const IAbortCheck* abortCheck = nullptr);
    // The outlines of mergeMeshPolygons, each with the patch of faces it bounds: faces two of whose edges
    // cancel lie in one patch, and so do those whose outlines run into one another at a shared point.
    // The outlines of a patch (its outer polygons and the holes in them) bound the area its faces
    // cover, so that a union of whole patches never takes a hole apart from the faces around it.
    struct MeshOutlines
    {
        QList<GPolygon> polygons;
        // For each polygon its patch, numbered from 0 in the order of the patches' first polygons.
        std::vector<int> patchOf;
        int patchCount = 0;
    };
    // faceOf: the face each polygon is part of (the polygons of a face always share a patch); empty when
    // every polygon is a face of its own.
    static MeshOutlines meshOutlines(const QList<GPolygon>& polygons, const std::vector<int>& faceOf,
                                     const IAbortCheck* abortCheck = nullptr);
    // Joins each polygon with the earlier polygons it shares a vertex with, each judged against what the
    // polygon has grown to: two clockwise polygons whose areas lie apart, a clockwise polygon and a hole
    // when the hole lies inside the polygon or all of the polygon inside the hole, two holes never.
    static QList<GPolygon> mergeConnectedPolygons(const QList<GPolygon>& polygons,
                                                  const IAbortCheck* abortCheck = nullptr);
    // a up to p, once round b starting at p, then the rest of a; p must occur in both.
    static GPolygon mergeConnectedPolygons(const GPolygon& a, const GPolygon& b, const QPoint& p);
    // Clockwise polygons become shapes (appended to shapes), all others are appended to holes.
    static void collectShapesAndHoles(const QList<GPolygon>& polygons, QList<ShapeWithHoles>& shapes,
                                      QList<GPolygon>& holes, const IAbortCheck* abortCheck = nullptr);
    // Gives each hole to the innermost shape whose outer polygon holds the hole's area (see
    // polygonContainsPolygon); a hole that no shape holds is dropped.
    static void assignHolesToShapes(QList<ShapeWithHoles>& shapes, const QList<GPolygon>& holes,
                                    const IAbortCheck* abortCheck = nullptr);
    // Of shapes nested in one another, the innermost (candidates must not be empty).
    static ShapeWithHoles* innerShape(const QList<ShapeWithHoles*>& candidates);
    // Whether the area of inner lies inside outer: decided by inner's first point off outer's outline
    // (a point on the outline decides nothing), or for an inner polygon all of whose points lie on that
    // outline, by whether any of its area lies outside.
    static bool polygonContainsPolygon(const GPolygon& outer, const GPolygon& inner);
};

// The quadrilaterals around the stretches where the polygon runs back over itself (GPolygon::findStalks),
// each grown by pixelSize.
QList<GPolygon> stalkPlaceholders(const GPolygon& polygon, int pixelSize);

} // namespace vx
