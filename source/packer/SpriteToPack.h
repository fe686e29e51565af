#pragma once

#include "packer/PackerHelper.h"

#include <polyclipping/clipper.hpp>

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QSharedPointer>
#include <QString>

#include <cstdint>
#include <vector>

namespace vx {

class IAbortCheck;
class PolySprite;

// The boxes (units) of a sprite's paths, with a coarse grid over them when there are many: the tests of
// one position need only the paths near what lies around it, and a sprite of thousands of holes meets its
// surroundings along a small part of its outline.
class PathBoxes
{
public:
    using IntRect = ClipperLib::IntRect;

    PathBoxes() = default;
    explicit PathBoxes(const ClipperLib::Paths& paths);

    // The extent of every path together.
    const IntRect& bounds() const { return mBounds; }
    // Replaces out by the paths, in their order, moved by the offset, of which some point may lie within
    // one of the boxes (units, after the move). With few paths all of them are taken.
    void movedPathsMeeting(const ClipperLib::Paths& paths, const std::vector<IntRect>& boxes,
                           const ClipperLib::IntPoint& offset, ClipperLib::Paths& out) const;

private:
    std::vector<IntRect> mBoxes;
    IntRect mBounds{0, 0, -1, -1};
    ClipperLib::cInt mCellWidth = 1;
    ClipperLib::cInt mCellHeight = 1;
    int mColumns = 0;
    int mRows = 0;
    // Per cell, the paths whose boxes reach into it, ascending; empty without a grid.
    std::vector<std::vector<std::uint32_t>> mCells;
};

// The polygon packer's working copy of one sprite: its outlines as Clipper paths in packing units
// (ClipperHelper::kPixelScale per pixel) in the sprite's own frame, optionally extruded, with its pixel
// bounding box, its area, and a halo grown by kScoringHaloPixels that measures contact with what lies
// around a candidate position. A rotated copy holds the same, turned about the origin.
class SpriteToPack
{
public:
    using Path = ClipperLib::Path;
    using Paths = ClipperLib::Paths;

    static constexpr int kScoringHaloPixels = 15;

    explicit SpriteToPack(const PolySprite* sprite);
    // The source turned by a quarter turn; nothing is recomputed from the shapes.
    SpriteToPack(const SpriteToPack* source, int angle);

    QRect AABB() const { return mBoundingBox; }
    // Square pixels; holes subtract.
    double area() const { return mArea; }
    Paths paths() const { return mPaths; }
    Paths extrudedPathForScoring() const { return mScoringPaths; }
    // Read access without a copy, for the packer's inner loops.
    const Paths& pathsRef() const { return mPaths; }
    const Paths& scoringPathsRef() const { return mScoringPaths; }
    // The boxes of the paths and of the scoring paths, for the paths near a position's surroundings.
    const PathBoxes& pathBoxes() const { return mPathBoxes; }
    const PathBoxes& scoringPathBoxes() const { return mScoringPathBoxes; }
    // ClipperHelper::AABB of the paths: it moves with a translation by whole pixels.
    const QRect& pathsBox() const { return mPathsBox; }
    // Whole-pixel box and area (square pixels) of the scoring paths in the sprite's own frame; both only
    // move with a translation by whole pixels.
    QRect scoringBox() const { return mScoringBox; }
    double scoringArea() const { return mScoringArea; }
    // The convex hull of the scoring paths (units, own frame, positive area), and the hull of them at
    // the four whole-pixel positions (0, 0), (1, 0), (0, 1) and (1, 1) together: the halo can reach no
    // further, so what lies inside them bounds its contact.
    const Path& scoringHull() const { return mScoringHull; }
    const Path& scoringHullOfPixelStep() const { return mScoringHullOfPixelStep; }
    const PolySprite* sprite() const { return mSprite; }
    // Subtracted from a placement position to give the position of the sprite's own origin.
    QPoint extrudeOffset() const { return QPoint(mExtrude, mExtrude); }
    int rotationAngle() const { return mRotationAngle; }
    // A hash of the paths, and whether another working copy has the same paths, box, extrusion and
    // turn: everything the packer's search reads of a sprite.
    quint64 outlineKey() const { return mOutlineKey; }
    bool sameOutline(const SpriteToPack& other) const;
    // Units; a disk of this radius fits inside the sprite (PackerHelper::inscribedRadius), the same in
    // every turn. Computed on first use, or taken over from an earlier copy of the same outline.
    // The abort check (may be null) ends a long search with AbortedError, and nothing is kept.
    double inscribedRadius(const IAbortCheck* abortCheck = nullptr) const;
    // Points of the sprite (its own frame) at least `clearance` units inside it: the extreme vertices
    // along x, y and both diagonals of its erosion by that much (of the sprite itself for a clearance of
    // zero or less). Kept for the clearance last asked for; empty when nothing is that deep. A sprite of
    // many vertices erodes only bands along its extremes. The abort check (may be null) is asked
    // throughout, also while Clipper erodes; once it answers, AbortedError ends it and nothing is kept.
    const Path& deepPoints(double clearance, const IAbortCheck* abortCheck = nullptr) const;

    // Extrusion steps: a square outside each corner of the source image that an outline reaches, so
    // that extruded borders meet at the image's corners; and clipping of the paths to a pixel rectangle.
    void fixCornerExtrude(int extrude);
    void clipPathsToRect(const QRect& rect);

    // "<width>x<height> (<n> vertices)".
    QString stats() const;

private:
    // What the search reads of the paths and scoring paths once they are set: boxes, areas, hulls, key.
    void measurePaths();

    const PolySprite* mSprite = nullptr;
    Paths mPaths;
    Paths mScoringPaths;
    PathBoxes mPathBoxes;
    PathBoxes mScoringPathBoxes;
    QRect mPathsBox;
    QRect mScoringBox;
    double mScoringArea = 0.0;
    Path mScoringHull;
    Path mScoringHullOfPixelStep;
    double mArea = 0.0;
    QRect mBoundingBox;
    int mExtrude = 0;
    int mRotationAngle = 0;
    quint64 mOutlineKey = 0;
    mutable double mInscribedRadius = -1.0;
    mutable Path mDeepPoints;
    mutable bool mDeepPointsReady = false;
    mutable double mDeepPointsClearance = 0.0;
};

// What is already on a sheet: the padded outlines of the placed sprites (every path on its own, holes
// included, so the inside of a placed ring counts as free) and the walls along the sheet's edges.
// Answers whether a sprite at a position would overlap anything and how much of its surroundings it
// would touch. Used by one packer on one thread.
class OccupiedSpace
{
public:
    using Path = ClipperLib::Path;
    using Paths = ClipperLib::Paths;

    // One recorded path with its whole-pixel bounding box; shared, never changed.
    struct PathWithBoundingBox
    {
        explicit PathWithBoundingBox(const Path& path);

        QRect boundingBox;
        Path path;
        // Whether the path is an outer one (positive area); a hole only takes area away.
        bool outer;
        // The exact extent of the path, in units.
        ClipperLib::IntRect units;
        // Clipper's orientation (a path of no area counts as outer), and the edges in bands: what the
        // overlap test's vertex part reads of the path at every position scored.
        bool orientation;
        EdgeBands bands;
        // Its vertices' boxes, for cutting its far chains against many halos.
        VertexBlocks blocks;

        PackerHelper::MeasuredPath measured() const { return {&path, &bands, units, orientation}; }
    };
    using Entry = QSharedPointer<PathWithBoundingBox>;

    // Forgets everything, sets the border padding and builds the walls.
    void init(int width, int height, bool closeRight, bool closeBottom, int padding);
    // Replaces the walls: left and top always, right and bottom when that side can grow no further.
    // Walls reach 20 pixels beyond the sheet and padding pixels into it.
    void updateTextureSize(int width, int height, bool closeRight, bool closeBottom);
    // Records the sprite's paths grown by shapePadding pixels (square joins), moved to position.
    void addPath(const SpriteToPack* sprite, const QPoint& position, int shapePadding);

    // Appends the placed paths (walls included) whose boxes intersect the box of paths, in placed order.
    void selectSurroundingPlacedPaths(const Paths& paths, Paths& result) const;
    // Minus infinity when the sprite at position overlaps a placed path or wall; otherwise the area in
    // square pixels of the placed paths and walls that lie inside the sprite's scoring halo.
    double overlappingAreaWithPlacedSpritesOrBorder(const SpriteToPack* sprite, const QPoint& position) const;
    // The same, except that when the area cannot exceed worthAbove (by the boxes of the paths around
    // the halo, or the halo's own area), an upper bound of it at most worthAbove is returned instead,
    // with exact false; the overlap test is always made.
    struct Contact
    {
        double area;
        bool exact;
    };
    Contact contactAbove(const SpriteToPack* sprite, const QPoint& position, double worthAbove) const;
    // Indices into placed of the entries whose boxes intersect box, ascending (placed order).
    void entriesMeeting(const QRect& box, std::vector<int>& out) const;
    // An upper bound of the contact measure (or minus infinity) of the sprite at every position whose
    // halo box (scoringBox moved there) lies within haloArea, without the overlap test: the bound
    // contactAbove gives in place of the area for the one position whose halo box is haloArea. `near`
    // holds the entries meeting haloArea (entriesMeeting).
    double contactBound(const SpriteToPack* sprite, const QRect& haloArea, const std::vector<int>& near) const;
    // A bound of the same kind for the positions whose halos lie inside the convex polygon (units, positive
    // area) and whose halo boxes lie within the area `near` was looked up for: the area of the placed
    // paths and walls inside the polygon (or the halo's own area when less). Tighter than the boxes' one,
    // and dearer.
    double contactBoundInside(const SpriteToPack* sprite, const Path& convex, const std::vector<int>& near) const;
    // Whether the sprite's paths at position overlap placedPaths by more than a trace (touching is fine).
    bool doesIntersect(const SpriteToPack* sprite, const QPoint& position, const Paths& placedPaths) const;

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    int padding() const { return mPadding; }
    const QList<Entry>& placed() const { return mPlaced; }
    const QList<Entry>& border() const { return mBorder; }

    QString stats() const;
    // The placed paths and walls as an SVG picture of the sheet's size; throws Error when the file
    // cannot be written.
    void saveAsSvg(const QString& fileName) const;

private:
    void rebuildIndex();
    void addToIndex(int entry);

    int mWidth = -1;
    int mHeight = -1;
    int mPadding = 0;
    QList<Entry> mPlaced;
    QList<Entry> mBorder;
    // A box's extent as QRect::intersects reads it (left <= right, top <= bottom), and whether it is null:
    // a null box meets nothing.
    struct Span
    {
        int left = 0;
        int top = 0;
        int right = -1;
        int bottom = -1;
        bool null = true;
    };
    static Span spanOf(const QRect& box);
    // QRect::intersects on spans, inline: scoring asks it of every entry near every halo.
    static bool meets(const Span& a, const Span& b)
    {
        return !a.null && !b.null && a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
    }
    // An entry in a cell: its index into placed, the first cell its box reaches, and its box.
    struct CellEntry
    {
        int entry;
        int firstColumn;
        int firstRow;
        Span box;
    };
    // A coarse grid over the sheet: per cell the entries (ascending) whose boxes reach into it, boxes
    // beyond the sheet counting for the edge cells. Scoring asks for the few entries around a halo many
    // thousand times per sprite; a scan of every entry costs more than the geometry it feeds. Shared
    // between copies until one of them places a sprite.
    struct CellIndex : QSharedData
    {
        int cell = 1;
        int columns = 0;
        int rows = 0;
        std::vector<std::vector<CellEntry>> cells;
    };
    QSharedDataPointer<CellIndex> mIndex{new CellIndex};
};

} // namespace vx
