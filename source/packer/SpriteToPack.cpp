#include "packer/SpriteToPack.h"

#include "packer/PackerHelper.h"
#include "packer/PolySprite.h"

#include "geometry/ClipperHelper.h"
#include "qel_tools/core/IAbortCheck.h"
#include "qel_tools/core/StoppableCall.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace vx {

namespace {

constexpr double kSquareJoinMiterLimit = 2.0;
// Sprites of at least this many vertices find their deep points band by band (deepPointsByBands).
constexpr int kBandedDeepPointsVertices = 20000;
// Erosions of at least this many outline vertices times pixels of radius go in stages (erodedPaths),
// the first of this many pixels.
constexpr double kStagedErosionVertexPixels = 1.0e6;
constexpr double kFirstStagePixels = 4.0;

quint64 outlineHash(const ClipperLib::Paths& paths)
{
    // FNV-1a over the path lengths and coordinates.
    quint64 h = 14695981039346656037ull;
    const auto mix = [&h](quint64 value) {
        h ^= value;
        h *= 1099511628211ull;
    };
    for (const ClipperLib::Path& path : paths) {
        mix(path.size());
        for (const ClipperLib::IntPoint& p : path) {
            mix(quint64(p.X));
            mix(quint64(p.Y));
        }
    }
    return h;
}

// Inscribed radii of the outlines measured so far in this process. A sheet packer offers every island
// to sheet after sheet, each time as a new working copy, and the radius (a search over many erosions)
// is the costliest part of preparing one; it depends on the outline alone, so it is kept by outline.
// Entries are checked against the whole outline, so two outlines of the same hash never share one.
class InscribedRadii
{
public:
    std::optional<double> find(const ClipperLib::Paths& paths, quint64 key)
    {
        const std::lock_guard<std::mutex> locked(mLock);
        const auto found = mEntries.find(key);
        if (found != mEntries.end() && found->second.paths == paths)
            return found->second.radius;
        return std::nullopt;
    }

    void keep(const ClipperLib::Paths& paths, quint64 key, double radius)
    {
        const std::lock_guard<std::mutex> locked(mLock);
        // Bounded: a long-running program packs many models; starting over costs one search per outline.
        if (mEntries.size() >= kMaxEntries)
            mEntries.clear();
        mEntries[key] = Entry{paths, radius};
    }

private:
    static constexpr std::size_t kMaxEntries = 1 << 16;
    struct Entry
    {
        ClipperLib::Paths paths;
        double radius;
    };

    std::mutex mLock;
    std::unordered_map<quint64, Entry> mEntries;
};

InscribedRadii& inscribedRadii()
{
    static InscribedRadii radii;
    return radii;
}

// The convex hull of the points, counter-clockwise in the plane (positive area), without collinear
// points; empty for no points.
ClipperLib::Path convexHull(ClipperLib::Path points)
{
    std::sort(points.begin(), points.end(), [](const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
        return a.X != b.X ? a.X < b.X : a.Y < b.Y;
    });
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.size() < 3)
        return points;
    const auto turn = [](const ClipperLib::IntPoint& o, const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b) {
        return double(a.X - o.X) * double(b.Y - o.Y) - double(a.Y - o.Y) * double(b.X - o.X);
    };
    ClipperLib::Path hull(2 * points.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0.0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// The hull of the scoring paths, and of them at the four whole-pixel steps.
void scoringHulls(const ClipperLib::Paths& paths, ClipperLib::Path& hull, ClipperLib::Path& stepHull)
{
    ClipperLib::Path points;
    for (const ClipperLib::Path& path : paths)
        points.insert(points.end(), path.begin(), path.end());
    hull = convexHull(points);
    ClipperLib::Path stepped;
    const ClipperLib::cInt unit = ClipperHelper::kPixelScale;
    for (const ClipperLib::IntPoint& p : hull) {
        for (const ClipperLib::IntPoint& step : {ClipperLib::IntPoint(0, 0), ClipperLib::IntPoint(unit, 0),
                                                 ClipperLib::IntPoint(0, unit), ClipperLib::IntPoint(unit, unit)})
            stepped.emplace_back(p.X + step.X, p.Y + step.Y);
    }
    stepHull = convexHull(stepped);
}

// Paths of a sprite below which the tests of a position take them all.
constexpr std::size_t kIndexedPaths = 64;

// The eight directions deep points are taken along: the least x, y, x + y and x - y, then the
// greatest. A direction's reach of a point is what its extreme point has least of.
constexpr int kDirections = 8;

ClipperLib::cInt reach(int direction, const ClipperLib::IntPoint& p)
{
    const ClipperLib::cInt values[] = {p.X, p.Y, p.X + p.Y, p.X - p.Y};
    return direction < 4 ? values[direction] : -values[direction - 4];
}

// The least reach of any point of the box.
ClipperLib::cInt leastReach(int direction, const ClipperLib::IntRect& box)
{
    ClipperLib::cInt least = reach(direction, {box.left, box.top});
    for (const ClipperLib::IntPoint corner :
         {ClipperLib::IntPoint(box.right, box.top), ClipperLib::IntPoint(box.right, box.bottom),
          ClipperLib::IntPoint(box.left, box.bottom)})
        least = std::min(least, reach(direction, corner));
    return least;
}

// The vertex of the paths of least reach in the direction, the first met where several are, unless
// `extreme` already has less or as little.
void keepLeast(int direction, const ClipperLib::Paths& paths, std::optional<ClipperLib::IntPoint>& extreme)
{
    for (const ClipperLib::Path& path : paths) {
        for (const ClipperLib::IntPoint& p : path) {
            if (!extreme || reach(direction, p) < reach(direction, *extreme))
                extreme = p;
        }
    }
}

// Opposite extremes next to each other: their moved blocks overlap least, so an empty intersection
// shows early. A vertex extreme in two directions is taken once.
SpriteToPack::Path orderedExtremes(const std::optional<ClipperLib::IntPoint> (&extremes)[kDirections])
{
    SpriteToPack::Path points;
    for (int d : {0, 4, 1, 5, 2, 6, 3, 7}) {
        const std::optional<ClipperLib::IntPoint>& p = extremes[d];
        if (p && std::find(points.begin(), points.end(), *p) == points.end())
            points.push_back(*p);
    }
    return points;
}

// The paths eroded by the radius in one Clipper call, which a stop need not wait for when it is long.
ClipperLib::Paths erodedOnce(ClipperLib::Paths paths, double radius, const IAbortCheck* abortCheck)
{
    const IAbortCheck* longCall = ClipperHelper::checkForLongCall(paths, abortCheck);
    return callStoppable(longCall, [paths = std::move(paths), radius] {
        ClipperLib::Paths eroded;
        PackerHelper::erode(paths, radius, eroded);
        return eroded;
    });
}

// The paths eroded by the radius. An erosion far wider than the outline's detail (a sprite hundreds of
// pixels deep with a fringe of narrow teeth) puts an arc of hundreds of vertices on every notch, each
// crossing those of hundreds of neighbours; eroding by a disk is eroding by smaller disks whose radii
// add up to its own, so such an erosion goes in stages of growing radius, each on an outline the last
// one smoothed. Every stage's chords may leave it a little too large, so the stages erode that much
// more in all.
ClipperLib::Paths erodedPaths(ClipperLib::Paths paths, double radius, const IAbortCheck* abortCheck)
{
    const double pixels = radius / double(ClipperHelper::kPixelScale);
    if (pixels < 2.0 * kFirstStagePixels
        || double(ClipperHelper::vertexCount(paths)) * pixels < kStagedErosionVertexPixels)
        return erodedOnce(std::move(paths), radius, abortCheck);
    std::vector<double> stages;
    for (double done = 0.0; done < radius;) {
        const double stage = std::min(std::max(done, kFirstStagePixels * ClipperHelper::kPixelScale), radius - done);
        stages.push_back(stage);
        done += stage;
    }
    stages.back() += double(stages.size()) * (PackerHelper::kErosionArcTolerance + 1.0);
    for (const double stage : stages) {
        paths = erodedOnce(std::move(paths), stage, abortCheck);
        throwIfAborted(abortCheck);
        if (paths.empty())
            break;
    }
    return paths;
}

// The extreme vertices of the paths eroded by the clearance (of the paths themselves for a clearance
// of zero or less), the first one met where several are.
SpriteToPack::Path deepPointsOfErosion(const ClipperLib::Paths& paths, double clearance, const IAbortCheck* abortCheck)
{
    const ClipperLib::Paths eroded = clearance > 0.0 ? erodedPaths(paths, clearance, abortCheck) : paths;
    throwIfAborted(abortCheck);
    std::optional<ClipperLib::IntPoint> extremes[kDirections];
    for (int d = 0; d < kDirections; ++d)
        keepLeast(d, eroded, extremes[d]);
    return orderedExtremes(extremes);
}

// The part of the box whose reach in the direction is at most `limit`: the box cut by a straight line
// across it, clockwise.
ClipperLib::Path boxUpToReach(int direction, ClipperLib::cInt limit, const ClipperLib::IntRect& box)
{
    const ClipperLib::Path corners = {
        {box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    ClipperLib::Path part;
    for (std::size_t i = 0; i < corners.size(); ++i) {
        const ClipperLib::IntPoint& a = corners[i];
        const ClipperLib::IntPoint& b = corners[(i + 1) % corners.size()];
        const double overA = double(reach(direction, a) - limit);
        const double overB = double(reach(direction, b) - limit);
        if (overA <= 0.0)
            part.push_back(a);
        if ((overA < 0.0 && overB > 0.0) || (overA > 0.0 && overB < 0.0)) {
            const double t = overA / (overA - overB);
            part.emplace_back(a.X + ClipperLib::cInt(std::llround(t * double(b.X - a.X))),
                              a.Y + ClipperLib::cInt(std::llround(t * double(b.Y - a.Y))));
        }
    }
    ClipperHelper::makeClockwise(part);
    return part;
}

// The deep points of a sprite of many vertices, each found by eroding only the part of the sprite
// within a band along its extreme: Clipper's offset of a whole lattice of holes meets every hole of a
// row on each scan line, while a band along an edge holds few of them. A point of the band's erosion
// is as deep in the sprite as in the band. The band's own cut erodes too, so a point found within
// `margin` of the cut may not be the sprite's extreme: the band then grows fourfold, up to the whole
// sprite, whose erosion is made once for all directions that reach it.
SpriteToPack::Path deepPointsByBands(const ClipperLib::Paths& paths, double clearance, const IAbortCheck* abortCheck)
{
    const ClipperLib::IntRect all = PackerHelper::unitBounds(paths);
    const ClipperLib::IntRect box{all.left - 1, all.top - 1, all.right + 1, all.bottom + 1};
    std::vector<ClipperLib::IntRect> boxes;
    boxes.reserve(paths.size());
    for (const ClipperLib::Path& path : paths)
        boxes.push_back(PackerHelper::unitBounds(path));
    // Round joins keep the erosion of the cut within the clearance of it; the rest is room for rounding.
    const ClipperLib::cInt margin = ClipperLib::cInt(std::ceil(2.0 * clearance))
                                    + 2 * ClipperLib::cInt(ClipperHelper::kPixelScale);

    std::optional<ClipperLib::Paths> whole;
    std::optional<ClipperLib::IntPoint> extremes[kDirections];
    for (int d = 0; d < kDirections; ++d) {
        const ClipperLib::cInt least = leastReach(d, box);
        const ClipperLib::cInt most = -leastReach(d < 4 ? d + 4 : d - 4, box);
        for (ClipperLib::cInt width = 4 * margin;; width *= 4) {
            throwIfAborted(abortCheck);
            const ClipperLib::cInt limit = least + width;
            if (limit >= most) {
                if (!whole)
                    whole = erodedPaths(paths, clearance, abortCheck);
                keepLeast(d, *whole, extremes[d]);
                break;
            }
            ClipperLib::Paths reaching;
            for (std::size_t i = 0; i < paths.size(); ++i) {
                if (leastReach(d, boxes[i]) <= limit)
                    reaching.push_back(paths[i]);
            }
            const IAbortCheck* longCall = ClipperHelper::checkForLongCall(reaching, abortCheck);
            ClipperLib::Paths band = callStoppable(
                longCall, [reaching = std::move(reaching), cut = boxUpToReach(d, limit, box)] {
                    ClipperLib::Paths part;
                    ClipperHelper::calculatePathIntersection(reaching, ClipperLib::Paths{cut}, part);
                    return part;
                });
            std::optional<ClipperLib::IntPoint> found;
            keepLeast(d, erodedPaths(std::move(band), clearance, abortCheck), found);
            if (found && reach(d, *found) <= limit - margin) {
                extremes[d] = found;
                break;
            }
        }
    }
    return orderedExtremes(extremes);
}
} // namespace

PathBoxes::PathBoxes(const ClipperLib::Paths& paths)
{
    mBoxes.reserve(paths.size());
    for (const ClipperLib::Path& path : paths)
        mBoxes.push_back(PackerHelper::unitBounds(path));
    mBounds = PackerHelper::unitBounds(paths);
    if (paths.size() < kIndexedPaths || mBounds.left > mBounds.right || mBounds.top > mBounds.bottom)
        return;
    // About as many cells as paths: a hole meets a cell or a few, the outline around them all.
    const int side = std::max(1, int(std::sqrt(double(paths.size()))));
    mColumns = mRows = side;
    mCellWidth = (mBounds.right - mBounds.left) / side + 1;
    mCellHeight = (mBounds.bottom - mBounds.top) / side + 1;
    mCells.resize(std::size_t(mColumns) * std::size_t(mRows));
    for (std::size_t i = 0; i < mBoxes.size(); ++i) {
        const IntRect& box = mBoxes[i];
        if (box.left > box.right)
            continue;
        const int left = int((box.left - mBounds.left) / mCellWidth);
        const int right = int((box.right - mBounds.left) / mCellWidth);
        const int top = int((box.top - mBounds.top) / mCellHeight);
        const int bottom = int((box.bottom - mBounds.top) / mCellHeight);
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x)
                mCells[std::size_t(y) * std::size_t(mColumns) + std::size_t(x)].push_back(std::uint32_t(i));
        }
    }
}

void PathBoxes::movedPathsMeeting(const ClipperLib::Paths& paths, const std::vector<IntRect>& boxes,
                                  const ClipperLib::IntPoint& offset, ClipperLib::Paths& out) const
{
    thread_local std::vector<std::uint32_t> picked;
    picked.clear();
    if (mCells.empty()) {
        out = paths;
    } else {
        for (const IntRect& moved : boxes) {
            // The box in the sprite's own frame, clamped to the grid.
            const IntRect box{moved.left - offset.X, moved.top - offset.Y, moved.right - offset.X,
                              moved.bottom - offset.Y};
            if (box.right < mBounds.left || box.left > mBounds.right || box.bottom < mBounds.top
                || box.top > mBounds.bottom)
                continue;
            const int left = int((std::max(box.left, mBounds.left) - mBounds.left) / mCellWidth);
            const int right = int((std::min(box.right, mBounds.right) - mBounds.left) / mCellWidth);
            const int top = int((std::max(box.top, mBounds.top) - mBounds.top) / mCellHeight);
            const int bottom = int((std::min(box.bottom, mBounds.bottom) - mBounds.top) / mCellHeight);
            for (int y = top; y <= bottom; ++y) {
                for (int x = left; x <= right; ++x) {
                    for (const std::uint32_t i : mCells[std::size_t(y) * std::size_t(mColumns) + std::size_t(x)]) {
                        const IntRect& b = mBoxes[i];
                        if (b.left <= box.right && box.left <= b.right && b.top <= box.bottom && box.top <= b.bottom)
                            picked.push_back(i);
                    }
                }
            }
        }
        std::sort(picked.begin(), picked.end());
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        out.resize(picked.size());
        for (std::size_t k = 0; k < picked.size(); ++k)
            out[k] = paths[picked[k]];
    }
    ClipperHelper::translatePaths(out, offset);
}

SpriteToPack::SpriteToPack(const PolySprite* sprite)
    : mSprite(sprite)
{
    PackerHelper::addShapesWithHolesToPaths(sprite->shapes(), mPaths, mPaths);

    const QRect rect = sprite->sourceRect();
    const int e = sprite->extrude();
    if (e < 1) {
        // No extrusion: the offset subtracted from placement positions must be zero as well.
        mExtrude = 0;
        mBoundingBox = rect;
    } else {
        mExtrude = e;
        Paths grown;
        ClipperHelper::offsetPaths(mPaths, grown, e, ClipperLib::jtSquare, kSquareJoinMiterLimit);
        mPaths = std::move(grown);
        fixCornerExtrude(e);
        clipPathsToRect(rect.adjusted(-e, -e, e, e));
        mBoundingBox = ClipperHelper::AABB(mPaths);
    }

    ClipperHelper::offsetPaths(
        PackerHelper::withoutClosingHoles(mPaths, kScoringHaloPixels * ClipperHelper::kPixelScale), mScoringPaths,
        kScoringHaloPixels, ClipperLib::jtSquare, kSquareJoinMiterLimit);
    mArea = ClipperHelper::areaForPaths(mPaths);
    measurePaths();
}

SpriteToPack::SpriteToPack(const SpriteToPack* source, int angle)
    : mSprite(source->mSprite)
    , mArea(source->mArea)
    , mBoundingBox(PackerHelper::rotateBox(source->mBoundingBox, angle))
    , mExtrude(source->mExtrude)
    , mRotationAngle(angle)
    , mInscribedRadius(source->mInscribedRadius)
{
    PackerHelper::rotatePaths(source->mPaths, angle, mPaths);
    PackerHelper::rotatePaths(source->mScoringPaths, angle, mScoringPaths);
    measurePaths();
}

void SpriteToPack::measurePaths()
{
    mPathBoxes = PathBoxes(mPaths);
    mScoringPathBoxes = PathBoxes(mScoringPaths);
    mPathsBox = ClipperHelper::AABB(mPaths);
    mScoringBox = ClipperHelper::AABB(mScoringPaths);
    mScoringArea = ClipperHelper::areaForPaths(mScoringPaths);
    scoringHulls(mScoringPaths, mScoringHull, mScoringHullOfPixelStep);
    mOutlineKey = outlineHash(mPaths);
}

bool SpriteToPack::sameOutline(const SpriteToPack& other) const
{
    return mOutlineKey == other.mOutlineKey && mBoundingBox == other.mBoundingBox && mExtrude == other.mExtrude
           && mRotationAngle == other.mRotationAngle && mPaths == other.mPaths;
}

double SpriteToPack::inscribedRadius(const IAbortCheck* abortCheck) const
{
    if (mInscribedRadius >= 0.0)
        return mInscribedRadius;
    InscribedRadii& radii = inscribedRadii();
    if (const std::optional<double> known = radii.find(mPaths, mOutlineKey)) {
        mInscribedRadius = *known;
        return mInscribedRadius;
    }
    // The search erodes the whole outline again and again: for a sprite of many vertices it runs where a
    // stop need not wait for it.
    const IAbortCheck* longCall = ClipperHelper::checkForLongCall(mPaths, abortCheck);
    const double radius = callStoppable(longCall, [paths = mPaths] { return PackerHelper::inscribedRadius(paths); });
    radii.keep(mPaths, mOutlineKey, radius);
    mInscribedRadius = radius;
    return mInscribedRadius;
}

const SpriteToPack::Path& SpriteToPack::deepPoints(double clearance, const IAbortCheck* abortCheck) const
{
    if (mDeepPointsReady && mDeepPointsClearance == clearance)
        return mDeepPoints;
    throwIfAborted(abortCheck);
    Path points = clearance > 0.0 && ClipperHelper::vertexCount(mPaths) >= kBandedDeepPointsVertices
                      ? deepPointsByBands(mPaths, clearance, abortCheck)
                      : deepPointsOfErosion(mPaths, clearance, abortCheck);
    mDeepPointsReady = true;
    mDeepPointsClearance = clearance;
    mDeepPoints = std::move(points);
    return mDeepPoints;
}

void SpriteToPack::fixCornerExtrude(int extrude)
{
    const ShapeList shapes = mSprite->shapes();
    if (shapes.isEmpty())
        return;
    const QSize imageSize = shapes.first().imageSize();
    const int w = imageSize.width();
    const int h = imageSize.height();
    const int e = extrude;

    // The square outside each image corner, given by its top-left pixel corner.
    const struct
    {
        QPoint corner;
        QPoint squareTopLeft;
    } corners[] = {
        {QPoint(0, 0), QPoint(-e, -e)},
        {QPoint(w, 0), QPoint(w, -e)},
        {QPoint(0, h), QPoint(-e, h)},
        {QPoint(w, h), QPoint(w, h)},
    };

    Paths squares;
    for (const auto& c : corners) {
        bool reached = false;
        for (const ShapeWithHoles& shape : shapes)
            reached = reached || shape.polygon().contains(c.corner);
        if (reached) {
            Path square;
            ClipperHelper::createRect(square, c.squareTopLeft.x(), c.squareTopLeft.y(), e, e);
            squares.push_back(std::move(square));
        }
    }

    ClipperLib::Clipper clipper;
    clipper.AddPaths(mPaths, ClipperLib::ptSubject, true);
    clipper.AddPaths(squares, ClipperLib::ptClip, true);
    clipper.Execute(ClipperLib::ctUnion, mPaths, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
}

void SpriteToPack::clipPathsToRect(const QRect& rect)
{
    Path clip;
    ClipperHelper::createRect(clip, rect.left(), rect.top(), rect.width(), rect.height());
    ClipperHelper::calculatePathIntersection(mPaths, Paths{clip}, mPaths);
}

QString SpriteToPack::stats() const
{
    return QStringLiteral("%1x%2 (%3 vertices)")
        .arg(QString::number(mBoundingBox.width()), QString::number(mBoundingBox.height()),
             QString::number(ClipperHelper::vertexCount(mPaths)));
}

} // namespace vx
