/*
 * Provides hand-made input for packer tests, with no model or texture files behind it. A
 * TestSprite goes in as a ready pixel shape, whereas a TestShapeSource keeps outlines in grid
 * units and scales them to whatever texture size is asked for. Sources are gathered in a
 * TestBucket, and buckets in TestGroups, which also says which groups may fill up another's sheet.
 * After packing, expectSoundSheet() checks the placements.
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

namespace packingtest {

// The corners are points, not pixels: the far ones lie at x + w and y + h, so rect(0, 0, 10, 10)
// runs from 0 to 10.
inline GPolygon rect(int x, int y, int w, int h)
{
    return GPolygon{QPoint(x, y), QPoint(x + w, y), QPoint(x + w, y + h), QPoint(x, y + h)};
}

// A sprite of one shape given in pixels.
class TestSprite : public PolySprite
{
public:
    // Outlines are turned clockwise and holes counter-clockwise, so tests may list the points in
    // either direction.
    TestSprite(const GPolygon& outer, const QList<GPolygon>& holes = {})
        : mShape(outer.makeClockwise(), [&] {
              QList<GPolygon> ccw;
              for (const GPolygon& hole : holes)
                  ccw.append(hole.makeCounterClockwise());
              return ccw;
          }(), QSize(1024, 1024))
    {
    }
    ShapeList shapes() const override { return ShapeList(QList<ShapeWithHoles>{mShape}); }
    int extrude() const override { return 0; }
    // Corner points from 0 to 10 would make an inclusive QRect 11 pixels wide; taking one off the
    // right and bottom gives the 10 pixels that the shape covers.
    QRect sourceRect() const override { return mShape.polygon().boundingRect().adjusted(0, 0, -1, -1); }

private:
    ShapeWithHoles mShape;
};

// Shapes given in the UV grid (kGrid units per texture side), rendered at a texture size by scaling.
class TestShapeSource : public PackerShapeSource
{
public:
    // 1048576 units per side. A power of two, so that texture sizes that are powers of two divide
    // it exactly.
    static constexpr int kGrid = 1 << 20;

    explicit TestShapeSource(const QList<GPolygon>& gridOutlines) : mOutlines(gridOutlines) {}

    int shapeCount() const override { return int(mOutlines.size()); }
    ShapeWithHoles pixelShape(int index, const QSize& textureSize) const override
    {
        // Grid units times texture size over kGrid: x = 524288 on a texture 256 pixels wide
        // becomes 128. Width and height scale separately, so the texture need not be square.
        const GPolygon scaled = mOutlines.at(index)
                                * QSizeF(double(textureSize.width()) / kGrid, double(textureSize.height()) / kGrid);
        return ShapeWithHoles(scaled.makeClockwise(), {}, textureSize);
    }
    QRect gridBounds(int index) const override { return mOutlines.at(index).boundingRect(); }
    int gridSize() const override { return kGrid; }

    // A rectangle given in pixels of a texture of `texture` pixels per side, as grid units.
    static GPolygon pixelRect(int texture, int x, int y, int w, int h)
    {
        // Integer division: a texture of 1024 gives 1024 units per pixel. A side of 1000 would
        // give 1048 instead of 1048.576, and its far edge would miss the grid's end, so use powers
        // of two up to kGrid.
        const int k = kGrid / texture;
        return rect(x * k, y * k, w * k, h * k);
    }

private:
    QList<GPolygon> mOutlines;
};

// Returns the values it was built with; the packed flag alone changes, through setPacked(), and
// starts out false.
class TestBucket : public PackerBucket
{
public:
    TestBucket(const QList<PackerShapeSourcePtr>& sources, const PackerTextureTypes& types, const QSize& largest,
               const QStringList& meshes = {}, bool packable = true)
        : mSources(sources), mTypes(types), mLargest(largest), mMeshes(meshes), mPackable(packable)
    {
    }
    QList<PackerShapeSourcePtr> shapeSources() const override { return mSources; }
    PackerTextureTypes textureTypes() const override { return mTypes; }
    QSize largestTextureSize() const override { return mLargest; }
    QStringList meshNames() const override { return mMeshes; }
    bool isPackable() const override { return mPackable; }
    bool isPacked() const override { return mPacked; }
    void setPacked(bool packed) override { mPacked = packed; }

private:
    QList<PackerShapeSourcePtr> mSources;
    PackerTextureTypes mTypes;
    QSize mLargest;
    QStringList mMeshes;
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
        // Indexes into groups, in the order in which they are offered.
        QList<int> fillers;
    };
    QList<Group> groups;

    int groupCount() const override { return int(groups.size()); }
    QList<PackerBucketPtr> buckets(int group) const override { return groups.at(group).buckets; }
    PackerTextureTypes textureTypes(int group) const override { return groups.at(group).types; }
    QList<int> fillerGroups(int group) const override
    {
        QList<int> result;
        // Worked out anew on each call, so a candidate drops out once its buckets are packed,
        // while the others keep their order.
        for (int filler : groups.at(group).fillers) {
            if (containsUnpacked(filler))
                result.append(filler);
        }
        return result;
    }
};

// Builds the list from name and ratio pairs, for example {{"albedo", 1.0}, {"normal", 0.5}}. The
// size is left as an invalid QSize().
inline PackerTextureTypes types(std::initializer_list<std::pair<const char*, double>> entries)
{
    PackerTextureTypes list;
    for (const auto& [name, ratio] : entries)
        list.append(PackerTextureType{QString::fromLatin1(name), QSize(), ratio});
    return list;
}

// The independent overlap and padding check of every placement on one sheet.
inline void expectSoundSheet(const QList<PolyPacker::PlacedSprite>& placed, const QSize& sheet, int distance)
{
    QList<ClipperLib::Paths> outlines;
    for (const PolyPacker::PlacedSprite& p : placed)
        outlines.append(PlacementCheck::placedOutline(p));
    // The faults are joined into one message, so a single failure shows them all, and the test
    // carries on after it.
    const QStringList faults = PlacementCheck::findFaults(outlines, sheet, distance);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QStringLiteral("; ")));
}

} // namespace packingtest
