#include "packer/ShapePacker.h"

#include "qel_tools/core/Error.h"
#include "qel_tools/core/IAbortCheck.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace vx {

namespace {

int roundHalfAway(double value)
{
    return int(std::round(value));
}

// One side of a texture type's atlas: the sheet's side scaled by the type's size ratio. A placeholder
// map of a few pixels beside a large one would round to nothing on a small sheet; its atlas keeps at
// least one pixel, so that it can be written and still holds the map's colour.
int atlasSide(int sheetSide, double sizeRatio)
{
    const int side = roundHalfAway(sheetSide * sizeRatio);
    return sheetSide > 0 ? std::max(side, 1) : side;
}

void appendNew(QStringList& list, const QStringList& items)
{
    for (const QString& item : items) {
        if (!list.contains(item))
            list.append(item);
    }
}

// Each name of `names` as an item of a list.
QStringList listItems(const QStringList& names)
{
    QStringList items;
    for (const QString& name : names)
        items.append(QStringLiteral("  - ") + name);
    return items;
}

// The advice the window's own setting answers.
constexpr QLatin1String kRaiseTheMaximum("Try to increase maximum texture size.");

// "a", "a and b", "a, b and c".
QString joinedAnd(const QStringList& items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// Given wherever the distance alone is in the way of any texture named; when others need a larger
// maximum anyway, it says which textures it fits, so that the user can tell the two remedies apart.
QString distanceAdvice(int meshDistance, int fittingDistance, const QStringList& fitted, bool fitsEvery,
                       const QString& distanceSetting)
{
    if (fittingDistance < 0 || fittingDistance >= meshDistance)
        return {};
    const QString to = fittingDistance == 0 ? QStringLiteral("0") : QStringLiteral("%1 or less").arg(fittingDistance);
    QString line = QStringLiteral("Or lower the mesh distance kept around the islands to %1 %2 (now %3)")
                       .arg(to, distanceSetting, QString::number(meshDistance));
    if (!fitsEvery)
        line += QStringLiteral(", which fits %1; the other textures need a larger maximum").arg(joinedAnd(fitted));
    return line + QLatin1Char('.');
}

QStringList tooLargeLines(const QStringList& meshNames, const QStringList& textures, const QSize& maximum,
                          const QString& advice, const QString& distance)
{
    QStringList lines{QStringLiteral("The following meshes can't be packed on one texture."), advice};
    if (!distance.isEmpty())
        lines.append(distance);
    lines += QString();
    lines += listItems(meshNames);
    if (!textures.isEmpty()) {
        lines += {QString(), QStringLiteral("Their textures, on a maximum texture size of %1 x %2:")
                                 .arg(QString::number(maximum.width()), QString::number(maximum.height()))};
        lines += listItems(textures);
    }
    return lines;
}

} // namespace

PackingTooLargeError::PackingTooLargeError(const QStringList& meshNames, const QStringList& textures,
                                           const QSize& maximum, int meshDistance, int fittingDistance,
                                           const QStringList& fitted, bool fitsEvery)
    : Error(QString())
    , mMeshNames(meshNames)
    , mTextures(textures)
    , mMaximum(maximum)
    , mMeshDistance(meshDistance)
    , mFittingDistance(fittingDistance)
    , mFitted(fitted)
    , mFitsEvery(fitsEvery)
    , mDistanceSetting(QStringLiteral("in the mesh distance setting"))
    , mMaximumAdvice(kRaiseTheMaximum)
{
    updateLines();
}

QStringList PackingTooLargeError::linesWithout(const QString& advice, const QString& distanceSetting) const
{
    return tooLargeLines(mMeshNames, mTextures, mMaximum, advice,
                         distanceAdvice(mMeshDistance, mFittingDistance, mFitted, mFitsEvery, distanceSetting));
}

void PackingTooLargeError::setDistanceSetting(const QString& distanceSetting)
{
    mDistanceSetting = distanceSetting;
    updateLines();
}

void PackingTooLargeError::setMaximumAdvice(const QString& advice)
{
    mMaximumAdvice = advice;
    updateLines();
}

QStringList PackingTooLargeError::textLines(const QString& advice, const QString& distanceSetting) const
{
    return withNotes(linesWithout(advice, distanceSetting));
}

QString PackingTooLargeError::text(const QString& advice, const QString& distanceSetting) const
{
    return textLines(advice, distanceSetting).join(QLatin1Char('\n'));
}

ShapePacker::ShapePacker(int maxTextureSize, int meshDistance)
    : mMaximumSize(maxTextureSize, maxTextureSize)
    , mMeshDistance(meshDistance)
{
    configure(mPacker);
}

void ShapePacker::configure(PolyPacker& packer)
{
    packer.setSizeConstraints(false, true, QSize(-1, -1), 1);
    packer.setAllowRotation(true);
    packer.setPaddings(mMeshDistance, mMeshDistance);
    packer.setProgressListener(this);
    packer.setAbortCheck(mAbortCheck);
}

void ShapePacker::setAbortCheck(const IAbortCheck* abortCheck)
{
    mAbortCheck = abortCheck;
    configure(mPacker);
}

void ShapePacker::init()
{
    configure(mPacker);
}

void ShapePacker::reset()
{
    mPacker = PolyPacker();
    configure(mPacker);
}

QList<PackedTextureSet> ShapePacker::packShapes(const PackerBucketGroups& groups)
{
    mShapesToPack = &groups;
    mResults.clear();
    mLastPercent = 0;
    mTotalShapes = 0;
    mPackedShapes = 0;
    updateProgressCounters();
    reportProgress();
    for (int group = 0; group < groups.groupCount(); ++group) {
        while (groups.containsUnpacked(group))
            mResults.append(packOneSheet(group, groups.fillerGroups(group)));
    }
    mShapesToPack = nullptr;
    return mResults;
}

PackedTextureSet ShapePacker::packOneSheet(int group, const QList<int>& fillerGroups)
{
    const QList<PackerBucketPtr> unpacked = mShapesToPack->unpackedBuckets(group);
    const PackerBucketPtr& first = unpacked.first();

    reset();
    mSheetTextureTypes = first->textureTypes();

    tryToPack(first, mMaximumSize);
    if (!first->isPacked())
        throw tooLarge(first);
    for (const PackerBucketPtr& bucket : unpacked)
        tryToPack(bucket, mMaximumSize);

    const QSize sheet = mPacker.size();
    for (int filler : fillerGroups) {
        for (const PackerBucketPtr& bucket : mShapesToPack->unpackedBuckets(filler))
            tryToPack(bucket, sheet);
    }
    return PackedTextureSet(mPacker.results(), calculateOutputTextureSizes(mShapesToPack->textureTypes(group)),
                            mPacker.size());
}

bool ShapePacker::fitsAlone(const PackerBucketPtr& bucket)
{
    reset();
    mSheetTextureTypes = bucket->textureTypes();
    return runPacker(bucket->shapeSources(), bucket->largestTextureSize(), mMaximumSize);
}

PackingTooLargeError ShapePacker::tooLarge(const PackerBucketPtr& first)
{
    // The run ends here, so every bucket still waiting is tried alone: the user learns at once of all the
    // textures a larger maximum must take, not of one per attempt.
    QStringList meshes;
    QStringList textures;
    // Lowered by each bucket whose islands fit without the distance but not with it, whose largest
    // textures are then `fitted`; a bucket that does not fit without it either, or fails for want of
    // room between its islands, needs a larger maximum whatever the distance.
    int fittingDistance = -1;
    QStringList fitted;
    bool fitsEvery = true;
    const auto add = [&](const PackerBucketPtr& bucket) {
        appendNew(meshes, bucket->meshNames());
        const QSize extent = shapeExtent(bucket);
        const QSize needed = extent + QSize(2 * mMeshDistance, 2 * mMeshDistance);
        const bool neededAlone = needed.width() > mMaximumSize.width() || needed.height() > mMaximumSize.height();
        QStringList texts;
        QStringList largest;
        for (const PackerTextureFile& file : bucket->textureFiles()) {
            QString text = QStringLiteral("%1 (%2 x %3)")
                               .arg(file.name, QString::number(file.size.width()), QString::number(file.size.height()));
            // The sheet's pixels are those of the bucket's largest textures.
            if (file.size == bucket->largestTextureSize()) {
                largest.append(file.name);
                if (neededAlone) {
                    text += QStringLiteral(", which needs %1 x %2 with the mesh distance of %3 px")
                                .arg(QString::number(needed.width()), QString::number(needed.height()),
                                     QString::number(mMeshDistance));
                }
            }
            texts.append(text);
        }
        appendNew(textures, texts);
        const QSize room = mMaximumSize - extent;
        int fits = -1;
        if (neededAlone && room.width() >= 0 && room.height() >= 0)
            fits = std::min(room.width(), room.height()) / 2;
        else if (!neededAlone)
            fits = fittingDistanceOf(bucket);
        if (fits >= 0) {
            fittingDistance = fittingDistance < 0 ? fits : std::min(fittingDistance, fits);
            appendNew(fitted, largest);
        } else {
            fitsEvery = false;
        }
    };
    add(first);
    for (int group = 0; group < mShapesToPack->groupCount(); ++group) {
        for (const PackerBucketPtr& bucket : mShapesToPack->unpackedBuckets(group)) {
            if (bucket != first && !fitsAlone(bucket))
                add(bucket);
        }
    }
    return PackingTooLargeError(meshes, textures, mMaximumSize, mMeshDistance, fittingDistance, fitted, fitsEvery);
}

int ShapePacker::fittingDistanceOf(const PackerBucketPtr& bucket)
{
    // Each island fits with the distance, so it is the room kept between them that is in the way, which
    // only packing tells: a search between no distance, which must fit, and the setting, which did not.
    const int setting = mMeshDistance;
    const auto fitsWith = [&](int distance) {
        mMeshDistance = distance;
        mTryingDistance = true;
        const auto restore = qScopeGuard([&] {
            mMeshDistance = setting;
            mTryingDistance = false;
        });
        return fitsAlone(bucket);
    };
    if (setting <= 0 || !fitsWith(0))
        return -1;
    int fitting = 0;
    int tooLarge = setting;
    while (tooLarge - fitting > 1) {
        const int middle = fitting + (tooLarge - fitting) / 2;
        if (fitsWith(middle))
            fitting = middle;
        else
            tooLarge = middle;
    }
    reset();
    return fitting;
}

QSize ShapePacker::shapeExtent(const PackerBucketPtr& bucket) const
{
    QSize extent(0, 0);
    for (const PackerShapeSourcePtr& set : bucket->shapeSources()) {
        for (int i = 0; i < set->shapeCount(); ++i)
            extent = extent.expandedTo(
                pixelBox(set->gridBounds(i), set->gridSize(), bucket->largestTextureSize()).size());
    }
    return extent;
}

void ShapePacker::tryToPack(const PackerBucketPtr& bucket, const QSize& maximum)
{
    if (bucket->isPacked())
        return;
    const double factor = sizeRatioRatio(mSheetTextureTypes, bucket->textureTypes());
    const QSize largest = bucket->largestTextureSize();
    const QSize textureSize(roundHalfAway(largest.width() * factor), roundHalfAway(largest.height() * factor));
    bucket->setPacked(runPacker(bucket->shapeSources(), textureSize, maximum));
    updateProgressCounters();
    reportProgress();
}

void ShapePacker::tryToPack(const QList<PackerBucketPtr>& buckets, const QSize& maximum)
{
    for (const PackerBucketPtr& bucket : buckets)
        tryToPack(bucket, maximum);
}

bool ShapePacker::runPacker(const QList<PackerShapeSourcePtr>& polygonSets, const QSize& textureSize,
                            const QSize& maximum)
{
    savePackerState();
    QList<const PolySprite*> sprites;
    for (const PackerShapeSourcePtr& set : polygonSets) {
        for (int i = 0; i < set->shapeCount(); ++i) {
            // Each shape is drawn, traced and simplified at its texture's size here: one of many holes
            // takes seconds.
            throwIfAborted(mAbortCheck);
            mInputShapes.append(QSharedPointer<PackerInputShape>::create(set, i, textureSize, mAbortCheck));
            sprites.append(mInputShapes.last().data());
        }
    }
    // Each sprite's outline is offset as it is added: hundreds of thousands take many seconds, and one
    // of many holes a good part of one.
    for (qsizetype i = 0; i < sprites.size(); ++i) {
        throwIfAborted(mAbortCheck);
        mPacker.addPolySprite(sprites.at(i));
    }
    mPacker.pack(maximum.width(), maximum.height(), false);
    // A packer told to stop leaves shapes unplaced, which says nothing of the sheet's room.
    throwIfAborted(mAbortCheck);
    const bool allPlaced = mPacker.unpackedSprites().isEmpty();
    if (!allPlaced)
        restorePackerState();
    return allPlaced;
}

PackerTextureTypes ShapePacker::calculateOutputTextureSizes(const PackerTextureTypes& types) const
{
    const QSize s = mPacker.size();
    PackerTextureTypes result;
    for (const PackerTextureType& entry : types) {
        PackerTextureType out;
        out.type = entry.type;
        out.size = QSize(atlasSide(s.width(), entry.sizeRatio), atlasSide(s.height(), entry.sizeRatio));
        out.sizeRatio = s.width() > 0 ? double(out.size.width()) / s.width() : 0.0;
        result.append(out);
    }
    return result;
}

void ShapePacker::savePackerState()
{
    mSavedPacker = mPacker;
    mSavedInputShapes = mInputShapes;
}

void ShapePacker::restorePackerState()
{
    mPacker = mSavedPacker;
    mInputShapes = mSavedInputShapes;
    mSavedPacker = PolyPacker();
    mSavedInputShapes.clear();
}

void ShapePacker::updateProgressCounters()
{
    mTotalShapes = 0;
    mPackedShapes = 0;
    if (!mShapesToPack)
        return;
    for (int group = 0; group < mShapesToPack->groupCount(); ++group) {
        for (const PackerBucketPtr& bucket : mShapesToPack->buckets(group)) {
            if (!bucket->isPackable())
                continue;
            int n = 0;
            for (const PackerShapeSourcePtr& set : bucket->shapeSources())
                n += set->shapeCount();
            mTotalShapes += n;
            if (bucket->isPacked())
                mPackedShapes += n;
        }
    }
}

void ShapePacker::packProgress(PolyPacker::PlacedSprite&)
{
    if (mTryingDistance)
        return;
    ++mPackedShapes;
    if (mPackedShapes % 10 == 0)
        reportProgress();
}

void ShapePacker::reportProgress()
{
    const int percent = mTotalShapes > 0 ? mPackedShapes * 100 / mTotalShapes : 0;
    if (percent <= mLastPercent)
        return;
    mLastPercent = percent;
    emit progress(
        percent,
        QStringLiteral("Packing shape %1/%2...").arg(QString::number(mPackedShapes), QString::number(mTotalShapes)));
}

} // namespace vx
