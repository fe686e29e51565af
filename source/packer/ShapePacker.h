#pragma once

#include "packer/PackerInputShape.h"
#include "packer/PolyPacker.h"
#include "packer/SheetPackerInput.h"
#include "qel_tools/core/Error.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QStringList>

namespace vx {

// The refusal of a run with buckets that do not fit on an empty sheet of the maximum texture size: every
// such bucket's meshes and textures (with their sizes, and where a bucket's islands alone need more than
// the maximum, what they need with the mesh distance kept around them), so that a program can say how
// its user raises the maximum, or lowers the distance where that alone is in the way. Its own text
// gives the advice that the window's settings answer.
class PackingTooLargeError : public Error
{
public:
    // `fittingDistance`: the largest mesh distance at which the islands of every bucket in `fitted` fit
    // the maximum, when a smaller distance than `meshDistance` is one; -1 when only a larger maximum
    // helps. `fitted` names the largest textures of those buckets; `fitsEvery` says whether they are all
    // the buckets named.
    PackingTooLargeError(const QStringList& meshNames, const QStringList& textures, const QSize& maximum,
                         int meshDistance, int fittingDistance, const QStringList& fitted = {}, bool fitsEvery = true);

    // The whole text with `advice` as its second line and, where a smaller mesh distance lets the islands
    // of any texture fit, a third line that says how much smaller, naming the setting as
    // `distanceSetting` does ("with --mesh-distance N"), and which textures it fits when not all.
    QString text(const QString& advice, const QString& distanceSetting) const;
    // The same text as its list of lines.
    QStringList textLines(const QString& advice, const QString& distanceSetting) const;
    // How the window names the mesh distance setting, e.g. `in "Mesh distance"`; the error's own text
    // (toString(), lines()) then says it so.
    void setDistanceSetting(const QString& distanceSetting);
    // The window's advice to raise the maximum, naming its setting and values as the program's does.
    void setMaximumAdvice(const QString& advice);

private:
    // The text without the notes.
    QStringList linesWithout(const QString& advice, const QString& distanceSetting) const;
    // The text of this error's own part follows the advice and the setting as set.
    void updateLines() { setLines(linesWithout(mMaximumAdvice, mDistanceSetting)); }

    QStringList mMeshNames;
    QStringList mTextures;
    QSize mMaximum;
    int mMeshDistance;
    int mFittingDistance;
    QStringList mFitted;
    bool mFitsEvery;
    QString mDistanceSetting;
    QString mMaximumAdvice;
};

// Packs the ordered groups of buckets of a run onto power-of-two sheets no larger than the maximum
// texture size. Each sheet starts with the first unpacked bucket of a group at the maximum size, takes
// the group's other unpacked buckets, and is then topped up, within the size it has reached, with
// buckets of groups whose texture types are a subset of its own. A bucket goes onto a sheet whole or not
// at all: the packer is copied before each bucket and restored when any of its shapes found no place.
class ShapePacker : public QObject, public PolyPacker::ProgressListener
{
    Q_OBJECT

public:
    ShapePacker(int maxTextureSize, int meshDistance);

    // Asked by the polygon packers before each shape, while a shape's place is searched and while the
    // shapes are made ready; once it answers true the packing ends with AbortedError. Not owned, may be
    // null.
    void setAbortCheck(const IAbortCheck* abortCheck);
    // Throws PackingTooLargeError when the first bucket of a sheet does not fit on an empty sheet of the
    // maximum size, naming it and every other bucket left that does not fit either.
    QList<PackedTextureSet> packShapes(const PackerBucketGroups& groups);
    PackedTextureSet packOneSheet(int group, const QList<int>& fillerGroups);
    void tryToPack(const PackerBucketPtr& bucket, const QSize& maximum);
    void tryToPack(const QList<PackerBucketPtr>& buckets, const QSize& maximum);
    bool runPacker(const QList<PackerShapeSourcePtr>& polygonSets, const QSize& textureSize, const QSize& maximum);
    PackerTextureTypes calculateOutputTextureSizes(const PackerTextureTypes& types) const;

    void savePackerState();
    void restorePackerState();
    void updateProgressCounters();
    void reportProgress();
    void packProgress(PolyPacker::PlacedSprite& placed) override;

    void init();
    void reset();

signals:
    void progress(int percent, const QString& text);

private:
    void configure(PolyPacker& packer);
    // Leaves the packer holding the bucket alone when it fits.
    bool fitsAlone(const PackerBucketPtr& bucket);
    PackingTooLargeError tooLarge(const PackerBucketPtr& first);
    // The largest mesh distance below the setting at which the bucket fits alone, or -1 when it does not
    // fit even without one. For a bucket whose islands each fit with the distance but not all together.
    int fittingDistanceOf(const PackerBucketPtr& bucket);
    // The extent of the bucket's widest and tallest shape in pixels of its largest texture, before the
    // mesh distance.
    QSize shapeExtent(const PackerBucketPtr& bucket) const;

    PolyPacker mPacker;
    PolyPacker mSavedPacker;
    PackerTextureTypes mSheetTextureTypes;
    QList<QSharedPointer<PackerInputShape>> mInputShapes;
    QList<QSharedPointer<PackerInputShape>> mSavedInputShapes;
    QSize mMaximumSize;
    int mMeshDistance;
    int mTotalShapes = 0;
    int mPackedShapes = 0;
    int mLastPercent = 0;
    // Packings that only try a smaller mesh distance for a refusal's advice, which the run's progress
    // does not count.
    bool mTryingDistance = false;
    const PackerBucketGroups* mShapesToPack = nullptr;
    const IAbortCheck* mAbortCheck = nullptr;
    QList<PackedTextureSet> mResults;
};

} // namespace vx
