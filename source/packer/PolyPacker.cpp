#include "packer/PolyPacker.h"

#include "packer/PolySprite.h"
#include "packer/PoolExecutor.h"
#include "packer/PreparedAhead.h"

#include "qel_tools/core/IAbortCheck.h"

#include <QMultiHash>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace vx {

namespace {

// Sprites whose variants are made ahead of the one being placed, and pool threads making them at most.
constexpr int kPreparedAhead = 8;
constexpr int kPreparingHelpers = 2;

} // namespace

void PolyPacker::addPolySprite(const PolySprite* sprite)
{
    mPendingSprites.append(SpritePtr::create(sprite));
}

void PolyPacker::addPolySprites(const QList<const PolySprite*>& sprites)
{
    for (const PolySprite* sprite : sprites)
        addPolySprite(sprite);
}

void PolyPacker::setSizeConstraints(bool square, bool powerOfTwo, const QSize& fixedSize, int sizeMultiple)
{
    mBounds.square = square;
    mBounds.powerOfTwo = powerOfTwo;
    mFixedSize = fixedSize;
    mBounds.sizeMultiple = std::max(1, sizeMultiple);
}

void PolyPacker::setPaddings(int borderPadding, int shapePadding)
{
    mBounds.borderPadding = borderPadding;
    mShapePadding = shapePadding;
}

void PolyPacker::setAllowRotation(bool allow)
{
    mAllowRotation = allow;
}

void PolyPacker::setGrid(unsigned int grid)
{
    mGrid = std::max(1u, grid);
}

void PolyPacker::setAbortCheck(const IAbortCheck* abortCheck)
{
    mAbortCheck = abortCheck;
}

void PolyPacker::setProgressListener(ProgressListener* listener)
{
    mProgressListener = listener;
}

void PolyPacker::pack(int width, int height, bool reinit)
{
    const bool initialised = mBounds.maxSize.width() >= 0 && mBounds.maxSize.height() >= 0;
    if (!reinit && initialised) {
        const bool smaller = (width == mBounds.maxSize.width() && height < mBounds.maxSize.height())
                             || (width < mBounds.maxSize.width() && height <= mBounds.maxSize.height());
        if (smaller)
            shrink(width, height);
    }
    if (reinit || !initialised)
        init(width, height);

    sortSpritesToPack();
    const QList<SpritePtr> order(mPendingSprites.rbegin(), mPendingSprites.rend());
    // The searches' work runs on the pool, whose idle threads stay with it while the sprites are placed.
    // It ends before `order`: work ahead reads the sprites.
    PoolExecutor executor(true);
    // A sprite's quarter turns and probe points depend on the sprite alone: they are made ahead for the
    // next sprites while this one is placed.
    PreparedAhead<SpriteVariants> prepared(
        int(order.size()),
        [&order, allowRotation = mAllowRotation, stop = mAbortCheck](int index) {
            return std::make_unique<SpriteVariants>(order.at(index).data(), allowRotation, stop);
        },
        kPreparedAhead, kPreparingHelpers, executor);
    // The sprites that found no place since the last placement, by outline: nothing on the sheet has
    // changed since, so a sprite of the same outline would search the same blocks in vain.
    QMultiHash<quint64, const SpriteToPack*> failed;
    const auto failedBefore = [&failed](const SpriteToPack* sprite) {
        for (auto it = failed.constFind(sprite->outlineKey()); it != failed.cend() && it.key() == sprite->outlineKey();
             ++it) {
            if (it.value()->sameOutline(*sprite))
                return true;
        }
        return false;
    };
    // The answers offered ahead for the next sprite.
    std::shared_ptr<AnswersAhead> offered;
    const auto stopAsked = [this] { return mAbortCheck && mAbortCheck->shouldAbort(); };
    for (int index = 0; !mPendingSprites.isEmpty(); ++index) {
        if (stopAsked()) {
            moveRemainingSpritesToUnpacked();
            return;
        }
        const SpritePtr sprite = mPendingSprites.takeLast();
        std::shared_ptr<AnswersAhead> ahead = std::move(offered);
        if (failedBefore(sprite.data())) {
            executor.withdrawAhead();
            mUnpackedSprites.append(sprite->sprite());
        } else {
            const SpriteVariants* taken = nullptr;
            try {
                taken = &prepared.take(index);
            } catch (const AbortedError&) {
                // Stopped while its variants were made: the sprite goes back with those not placed.
                mPendingSprites.append(sprite);
                moveRemainingSpritesToUnpacked();
                return;
            }
            const SpriteVariants& variants = *taken;
            if (ahead && &ahead->variants() != &variants)
                ahead.reset();
            // The tests of the next sprite, on the blocks there are now, while this one searches; the
            // answers offered for this one start no more items.
            if (executor.worksAhead() && index + 1 < order.size()) {
                if (std::shared_ptr<SpriteVariants> next = prepared.ready(index + 1))
                    offered = std::make_shared<AnswersAhead>(
                        next, PlacementSearch::matchingBlocks(mFreeList, next->sprites.first()));
            }
            executor.offerAhead(offered);
            std::optional<PlacementSearch::Placement> placement;
            {
                PlacementSearch search(searchSheet(), executor);
                placement = search.find(variants, ahead.get());
            }
            if (stopAsked()) {
                // The search gave up: the sprite goes back with those not placed.
                mPendingSprites.append(sprite);
                moveRemainingSpritesToUnpacked();
                return;
            }
            if (placement) {
                placeSprite(*placement, executor);
                failed.clear();
            } else {
                mUnpackedSprites.append(sprite->sprite());
                failed.insert(sprite->outlineKey(), sprite.data());
            }
        }
        prepared.release(index);
    }
}

void PolyPacker::updateMaxSize(int width, int height)
{
    if (width <= mBounds.maxSize.width() && height <= mBounds.maxSize.height())
        shrink(width, height);
}

void PolyPacker::init(int width, int height)
{
    mResults.clear();
    mUnpackedSprites.clear();
    mBounds.maxSize = QSize(mFixedSize.width() > 0 ? mFixedSize.width() : width,
                            mFixedSize.height() > 0 ? mFixedSize.height() : height);
    mFreeList.init(mBounds.maxSize.width(), mBounds.maxSize.height(), mBounds.borderPadding, mAllowRotation);
    mOccupiedSpace.init(mBounds.maxSize.width(), mBounds.maxSize.height(), mFixedSize.width() > 0,
                        mFixedSize.height() > 0, mBounds.borderPadding);
    mBounds.totalSpriteArea = 0.0;
    mBounds.boundingBox = QSize(0, 0);
    updateMinBoundingBox();
}

void PolyPacker::shrink(int width, int height)
{
    mBounds.maxSize = QSize(width, height);
    mFreeList.shrinkMaxSize(width, height);
    mOccupiedSpace.updateTextureSize(width, height, mFixedSize.width() > 0 || mBounds.boundingBox.width() == width,
                                     mFixedSize.height() > 0 || mBounds.boundingBox.height() == height);
    updateMinBoundingBox();
}

void PolyPacker::updateMinBoundingBox()
{
    const int p2 = 2 * mBounds.borderPadding;
    int boxWidth = mBounds.boundingBox.width();
    int boxHeight = mBounds.boundingBox.height();
    for (const SpritePtr& sprite : std::as_const(mPendingSprites)) {
        const int w = sprite->AABB().width();
        const int h = sprite->AABB().height();
        const int minWidth = mAllowRotation ? std::min(w, h) : w;
        const int minHeight = mAllowRotation ? std::min(w, h) : h;
        boxWidth = std::max(boxWidth, minWidth + p2);
        boxHeight = std::max(boxHeight, minHeight + p2);
        mBounds.totalSpriteArea += sprite->area();
    }
    boxWidth = std::min(boxWidth, mBounds.maxSize.width());
    boxHeight = std::min(boxHeight, mBounds.maxSize.height());
    if (mFixedSize.width() > 0)
        boxWidth = mFixedSize.width();
    if (mFixedSize.height() > 0)
        boxHeight = mFixedSize.height();
    mBounds.boundingBox = QSize(boxWidth, boxHeight);
}

void PolyPacker::sortSpritesToPack()
{
    std::stable_sort(mPendingSprites.begin(), mPendingSprites.end(), [](const SpritePtr& a, const SpritePtr& b) {
        return a->AABB().width() + a->AABB().height() < b->AABB().width() + b->AABB().height();
    });
}

void PolyPacker::moveRemainingSpritesToUnpacked()
{
    for (const SpritePtr& sprite : std::as_const(mPendingSprites))
        mUnpackedSprites.append(sprite->sprite());
    mPendingSprites.clear();
}

void PolyPacker::placeSprite(const PlacementSearch::Placement& placement, SearchExecutor& executor)
{
    const SpriteToPack* sprite = placement.sprite;
    const QPoint& position = placement.position;
    // The free list cuts the block last returned by its walk.
    for (FreeBlockPtr b = mFreeList.findPlaceFor(sprite); b && b != placement.block; b = mFreeList.next()) { }
    // The free list and the occupied outlines take the sprite apart from each other: side by side.
    executor.run(2, [&](std::size_t part) {
        if (part == 0)
            mFreeList.placeSprite(sprite, position, mShapePadding);
        else
            mOccupiedSpace.addPath(sprite, position, mShapePadding);
    });

    const QSize box = mBounds.adjusted(sprite, position);
    const bool reachesWidth = mBounds.boundingBox.width() < box.width() && box.width() == mBounds.maxSize.width();
    const bool reachesHeight = mBounds.boundingBox.height() < box.height() && box.height() == mBounds.maxSize.height();
    if (reachesWidth || reachesHeight) {
        mOccupiedSpace.updateTextureSize(mBounds.maxSize.width(), mBounds.maxSize.height(),
                                         mFixedSize.width() > 0 || box.width() == mBounds.maxSize.width(),
                                         box.height() == mBounds.maxSize.height() || mFixedSize.height() > 0);
    }
    mBounds.boundingBox = box;

    mResults.append(PlacedSprite(sprite->sprite(), position - sprite->extrudeOffset(), sprite->rotationAngle()));
    if (mProgressListener)
        mProgressListener->packProgress(mResults.last());
}

QString PolyPacker::stats() const
{
    return mFreeList.stats() + QStringLiteral("; ") + mOccupiedSpace.stats();
}

} // namespace vx
