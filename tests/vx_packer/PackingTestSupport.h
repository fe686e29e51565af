/*
 * Supplies the fixtures that packing tests feed to the packer and the check they run on its
 * results. Polygons from the rectangle helper become sprites for packing on sheets, or shape
 * sources that buckets hold and groups arrange. The fakes answer from values fixed at construction
 * or filled in by the test; a bucket's packed flag is the state meant to change during a run.
 * Random sprites come from a generator the caller seeds, and finished placements go through a
 * separate fault finder instead of being compared with expected positions.
 */
#pragma once

#include "packer/PlacementCheck.h"
#include "packer/PolyPacker.h"
#include "packer/PolySprite.h"
#include "packer/SheetPackerInput.h"

#include "geometry/ShapeWithHoles.h"

#include <QRect>
#include <QSizeF>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace vx;

namespace packingtest {

// Corners run clockwise on screen (y down) and lie on pixel edges, so x + w is the far edge and
// not the last pixel covered. The first point is not repeated at the end.
inline GPolygon rect(int x, int y, int w, int h)
{
    return GPolygon{QPoint(x, y), QPoint(x + w, y), QPoint(x + w, y + h), QPoint(x, y + h)};
}

// A sprite of one shape given in pixels.
class TestSprite : public PolySprite
{
public:
    // Winding is normalised here, outer clockwise and holes counter-clockwise, so callers may pass
    // a plain rect() for both.
    TestSprite(const GPolygon& outer, const QList<GPolygon>& holes = {})
        : mShape(
            outer.makeClockwise(),
            [&] {
                QList<GPolygon> ccw;
                for (const GPolygon& hole : holes)
                    ccw.append(hole.makeCounterClockwise());
                return ccw;
            }(),
            QSize(1024, 1024))
    {
    }
    ShapeList shapes() const override { return ShapeList(QList<ShapeWithHoles>{mShape}); }
    int extrude() const override { return 0; }
    // QRect counts its right and bottom edges as inside, so one is taken off: an outline from 0 to
    // 10 gives pixels 0 to 9, a width of 10.
    QRect sourceRect() const override { return mShape.polygon().boundingRect().adjusted(0, 0, -1, -1); }

private:
    ShapeWithHoles mShape;
};

// Shapes given in the UV grid (kGrid units per texture side), rendered at a texture size by scaling.
class TestShapeSource : public PackerShapeSource
{
public:
    // A power of two, so that power-of-two texture sizes divide it without remainder.
    static constexpr int kGrid = 1 << 20;

    explicit TestShapeSource(const QList<GPolygon>& gridOutlines)
        : mOutlines(gridOutlines)
    {
    }

    int shapeCount() const override { return int(mOutlines.size()); }
    ShapeWithHoles pixelShape(int index, const QSize& textureSize,
                              const IAbortCheck* /*abortCheck*/ = nullptr) const override
    {
        // Each axis is scaled by its own factor, so a texture that is not square stretches the
        // shape.
        const GPolygon scaled = mOutlines.at(index)
                                * QSizeF(double(textureSize.width()) / kGrid, double(textureSize.height()) / kGrid);
        return ShapeWithHoles(scaled.makeClockwise(), {}, textureSize);
    }
    // Stays in grid units, whatever texture size the shape is later rendered at.
    QRect gridBounds(int index) const override { return mOutlines.at(index).boundingRect(); }
    int gridSize() const override { return kGrid; }

    // A rectangle given in pixels of a texture of `texture` pixels per side, as grid units.
    static GPolygon pixelRect(int texture, int x, int y, int w, int h)
    {
        // Integer division, exact only when `texture` divides kGrid. For 256, k is 4096, so x = 3
        // becomes 12288, and pixelShape() at 256 turns it back into 3, at 512 into 6.
        const int k = kGrid / texture;
        return rect(x * k, y * k, w * k, h * k);
    }

private:
    QList<GPolygon> mOutlines;
};

class TestBucket : public PackerBucket
{
public:
    TestBucket(const QList<PackerShapeSourcePtr>& sources, const PackerTextureTypes& types, const QSize& largest,
               const QStringList& meshes = {}, bool packable = true, const QList<PackerTextureFile>& textures = {})
        : mSources(sources)
        , mTypes(types)
        , mLargest(largest)
        , mMeshes(meshes)
        , mTextures(textures)
        , mPackable(packable)
    {
    }
    QList<PackerShapeSourcePtr> shapeSources() const override { return mSources; }
    PackerTextureTypes textureTypes() const override { return mTypes; }
    QSize largestTextureSize() const override { return mLargest; }
    QStringList meshNames() const override { return mMeshes; }
    QList<PackerTextureFile> textureFiles() const override { return mTextures; }
    bool isPackable() const override { return mPackable; }
    bool isPacked() const override { return mPacked; }
    void setPacked(bool packed) override { mPacked = packed; }

private:
    QList<PackerShapeSourcePtr> mSources;
    PackerTextureTypes mTypes;
    QSize mLargest;
    QStringList mMeshes;
    QList<PackerTextureFile> mTextures;
    bool mPackable;
    bool mPacked = false;
};

// Groups with fixed filler candidates; a candidate is offered while it holds unpacked buckets.
class TestGroups : public PackerBucketGroups
{
public:
    struct Group
    {
        QList<PackerBucketPtr> buckets;
        PackerTextureTypes types;
        // Indices into `groups`, in the order they are offered.
        QList<int> fillers;
    };
    QList<Group> groups;

    int groupCount() const override { return int(groups.size()); }
    QList<PackerBucketPtr> buckets(int group) const override { return groups.at(group).buckets; }
    PackerTextureTypes textureTypes(int group) const override { return groups.at(group).types; }
    QList<int> fillerGroups(int group) const override
    {
        QList<int> result;
        // Filtered anew on each call, so a candidate drops out once its last bucket is packed,
        // while `fillers` itself stays unchanged.
        for (int filler : groups.at(group).fillers) {
            if (containsUnpacked(filler))
                result.append(filler);
        }
        return result;
    }
};

inline PackerTextureTypes types(std::initializer_list<std::pair<const char*, double>> entries)
{
    PackerTextureTypes list;
    for (const auto& [name, ratio] : entries)
        list.append(PackerTextureType{QString::fromLatin1(name), QSize(), ratio});
    return list;
}

// The distance kept between sprites and to the sheet's edges by the packers of the tests.
constexpr int kDistance = 2;

// Power-of-two sheets, quarter turns, the distance as both paddings.
inline void configure(PolyPacker& packer)
{
    packer.setSizeConstraints(false, true, QSize(-1, -1), 1);
    packer.setAllowRotation(true);
    packer.setPaddings(kDistance, kDistance);
}

// The list only borrows: the sprites must outlive every use of it, including the packer's. Order
// follows the vector.
inline QList<const PolySprite*> pointers(const std::vector<std::unique_ptr<TestSprite>>& sprites)
{
    QList<const PolySprite*> list;
    for (const auto& sprite : sprites)
        list.append(sprite.get());
    return list;
}

// Rectangles of 3 to 40 pixels a side, some with a notch cut from one corner (L shapes), some rings.
inline std::vector<std::unique_ptr<TestSprite>> randomSprites(std::mt19937& random, int count)
{
    std::uniform_int_distribution<int> side(3, 40);
    std::uniform_int_distribution<int> corner(0, 3);
    std::vector<std::unique_ptr<TestSprite>> sprites;
    for (int i = 0; i < count; ++i) {
        const int w = side(random);
        const int h = side(random);
        // Tested before the L case, so index 15 becomes a ring if both sides exceed 12 and an L
        // otherwise, while a small index 5 ends as a plain rectangle. The walls are 3 pixels
        // thick, which leaves a hole of at least 7 by 7.
        if (i % 5 == 0 && w > 12 && h > 12) {
            sprites.push_back(
                std::make_unique<TestSprite>(rect(0, 0, w, h), QList<GPolygon>{rect(3, 3, w - 6, h - 6)}));
        } else if (i % 3 == 0) {
            // Drawn only for L shapes, so changing which indices get here shifts the random sizes
            // of all later sprites for the same seed.
            const int c = corner(random);
            // Sides are at least 3, so both halves are at least 1 and the notch never vanishes: 7
            // by 3 gives nx = 3, ny = 1.
            const int nx = w / 2, ny = h / 2;
            GPolygon l;
            if (c == 0)
                l = GPolygon{QPoint(nx, 0), QPoint(w, 0), QPoint(w, h), QPoint(0, h), QPoint(0, ny), QPoint(nx, ny)};
            else
                l = GPolygon{QPoint(0, 0), QPoint(w, 0), QPoint(w, ny), QPoint(nx, ny), QPoint(nx, h), QPoint(0, h)};
            sprites.push_back(std::make_unique<TestSprite>(l));
        } else {
            sprites.push_back(std::make_unique<TestSprite>(rect(0, 0, w, h)));
        }
    }
    return sprites;
}

// The independent overlap and padding check of every placement on one sheet.
inline void expectSoundSheet(const QList<PolyPacker::PlacedSprite>& placed, const QSize& sheet, int distance)
{
    QList<ClipperLib::Paths> outlines;
    for (const PolyPacker::PlacedSprite& p : placed)
        outlines.append(PlacementCheck::placedOutline(p));
    const QStringList faults = PlacementCheck::findFaults(outlines, sheet, distance);
    // EXPECT lets the test carry on after a bad sheet, and the message joins all the faults
    // reported for it.
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QStringLiteral("; ")));
}

} // namespace packingtest
