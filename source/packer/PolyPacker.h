#pragma once

#include "packer/FreeList.h"
#include "packer/PlacementSearch.h"
#include "packer/SpriteToPack.h"

#include <polyclipping/clipper.hpp>

#include <QList>
#include <QPoint>
#include <QSharedPointer>
#include <QSize>
#include <QString>

namespace vx {

class IAbortCheck;
class PolySprite;
class SearchExecutor;

// Places polygon sprites (outlines with holes) on one rectangular sheet without overlap, turned by any
// quarter turn when allowed. A no-fit-polygon packer: for each sprite and free block it computes the exact
// set of translations at which the sprite fits (inner-fit region of the block minus the no-fit polygons of
// the block's holes), takes the corners of that set as candidates, and scores each by how much of its
// surroundings it touches and by how much it would grow the sheet beyond the area the sprites need.
//
// The packer holds the sheet and takes the sprites one by one (largest first); where each goes is found
// by a PlacementSearch on the sheet as it is, whose work runs on a PoolExecutor, which also prepares the
// next sprites ahead.
//
// Background: J. A. Bennell, J. F. Oliveira, "The geometry of nesting problems: a tutorial", European
// Journal of Operational Research 184 (2008) 397-415, for no-fit and inner-fit polygons.
//
// Copies share the free blocks and occupied outlines (never changed once made), so saving and restoring a
// packer around a batch is cheap. Copy only while no sprites are pending.
class PolyPacker
{
public:
    using Paths = ClipperLib::Paths;

    class PlacedSprite
    {
    public:
        PlacedSprite(const PolySprite* sprite, const QPoint& position, int angle)
            : mSprite(sprite)
            , mPosition(position)
            , mAngle(angle)
        {
        }
        const PolySprite* sprite() const { return mSprite; }
        // Where the turned sprite's own pixel origin lands on the sheet.
        QPoint position() const { return mPosition; }
        int angle() const { return mAngle; }

    private:
        const PolySprite* mSprite;
        QPoint mPosition;
        int mAngle;
    };

    class ProgressListener
    {
    public:
        virtual ~ProgressListener() = default;
        virtual void packProgress(PlacedSprite& placed) = 0;
    };

    PolyPacker() = default;

    void addPolySprite(const PolySprite* sprite);
    void addPolySprites(const QList<const PolySprite*>& sprites);

    void setSizeConstraints(bool square, bool powerOfTwo, const QSize& fixedSize, int sizeMultiple);
    void setPaddings(int borderPadding, int shapePadding);
    void setAllowRotation(bool allow);
    void setGrid(unsigned int grid);
    // Asked before each sprite, while its turns and probe points are made and while its place is
    // searched: once it answers, pack returns with the sprites not placed among the unpacked ones. Not
    // owned, may be null.
    void setAbortCheck(const IAbortCheck* abortCheck);
    void setProgressListener(ProgressListener* listener);

    // Packs all pending sprites into a sheet of at most width x height. The first call (or reinit)
    // starts the sheet; later calls continue it, and a smaller size shrinks it in place.
    void pack(int width, int height, bool reinit);

    QList<PlacedSprite> results() const { return mResults; }
    QList<const PolySprite*> unpackedSprites() const { return mUnpackedSprites; }
    // The size the sheet must have to hold what is placed.
    QSize size() const { return mBounds.boundingBox; }
    QSize maxSize() const { return mBounds.maxSize; }
    void updateMaxSize(int width, int height);

    QString stats() const;

    const FreeList& freeList() const { return mFreeList; }
    const OccupiedSpace& occupiedSpace() const { return mOccupiedSpace; }
    // The sheet as a search sees it, while the packer lives and places nothing.
    PlacementSearch::Sheet searchSheet() const { return {mFreeList, mOccupiedSpace, mBounds, mGrid, mAbortCheck}; }

private:
    using SpritePtr = QSharedPointer<SpriteToPack>;

    void init(int width, int height);
    void shrink(int width, int height);
    void updateMinBoundingBox();
    void sortSpritesToPack();
    void moveRemainingSpritesToUnpacked();
    void placeSprite(const PlacementSearch::Placement& placement, SearchExecutor& executor);

    OccupiedSpace mOccupiedSpace;
    FreeList mFreeList;
    QList<SpritePtr> mPendingSprites;
    QList<PlacedSprite> mResults;
    QList<const PolySprite*> mUnpackedSprites;
    QSize mFixedSize{-1, -1};
    SheetBounds mBounds;
    int mShapePadding = 0;
    bool mAllowRotation = false;
    const IAbortCheck* mAbortCheck = nullptr;
    ProgressListener* mProgressListener = nullptr;
    unsigned int mGrid = 1;
};

} // namespace vx
