/*
 * Gathers the texture files of a material into a set and supplies the comparisons, hashes and size
 * ratios by which bucketing and grouping work. A set built from a material keeps one entry per
 * usable type, in the material's own order. PolygonsByTextureSet files polygon lists under these
 * sets, and buildBuckets joins sets that name a common file. Each bucket then describes its types
 * by width relative to its largest texture, and groups are matched on those ratios, so absolute
 * sizes drop out.
 */
#include "packing_model/TextureSet.h"

#include "model/scene/Material.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"

#include <QHash>

namespace vx {

TextureFileInfo::TextureFileInfo(const QString& type, const QString& fileName, const QSize& size)
    : mType(type)
    , mFileName(fileName)
    , mSize(size)
{
}

// The size counts here but not in operator< or qHash. Equal entries still hash alike, because the
// hash uses only fields that are compared here.
bool TextureFileInfo::operator==(const TextureFileInfo& other) const
{
    return mType == other.mType && mFileName == other.mFileName && mSize == other.mSize;
}

bool TextureFileInfo::operator<(const TextureFileInfo& other) const
{
    if (mType != other.mType)
        return mType < other.mType;
    return mFileName < other.mFileName;
}

size_t qHash(const TextureFileInfo& info, size_t seed)
{
    return qHash(info.type(), seed) ^ qHash(info.fileName(), seed);
}

// The material is dereferenced at once and must not be null. A material whose types all lack files
// gives an empty set, which PolygonsByTextureSet::addPolygonList turns down.
TextureSet::TextureSet(Material* material)
{
    const QStringList types = material->textureTypes();
    for (const QString& type : types) {
        const Texture* texture = material->textureByType(type);
        // A texture without a file (a procedural map) has no texels to pack; it stays as it is.
        if (!texture || texture->fileName(false).isEmpty())
            continue;
        // An unreadable image keeps its place in the set with the size -1 x -1, so that the run can name
        // every such file in one message before it starts merging.
        QSize size(-1, -1);
        try {
            size = texture->textureSize();
        } catch (const Error&) {
        }
        mFiles.append(TextureFileInfo(type, texture->fileName(false), size));
    }
}

TextureSet::TextureSet(const QList<TextureFileInfo>& files)
    : mFiles(files)
{
}

int TextureSet::indexOf(const QString& type) const
{
    for (int i = 0; i < mFiles.size(); ++i) {
        if (mFiles[i].type() == type)
            return i;
    }
    return -1;
}

// Areas as 64-bit products: sizes come from image headers and two 16384-pixel sides already overflow
// 32 bits' sign.
static qint64 areaOf(const QSize& size)
{
    return qint64(size.width()) * size.height();
}

// Gives 0 x 0 for an empty set; among equal areas the first file wins.
QSize TextureSet::largestTextureSize() const
{
    QSize largest(0, 0);
    qint64 largestArea = 0;
    for (const TextureFileInfo& file : mFiles) {
        const qint64 area = areaOf(file.size());
        if (area > largestArea) {
            largest = file.size();
            largestArea = area;
        }
    }
    return largest;
}

QSize TextureSet::smallestTextureSize() const
{
    Q_ASSERT(!mFiles.isEmpty());
    QSize smallest = mFiles.first().size();
    qint64 smallestArea = areaOf(smallest);
    for (const TextureFileInfo& file : mFiles) {
        const qint64 area = areaOf(file.size());
        if (area < smallestArea) {
            smallest = file.size();
            smallestArea = area;
        }
    }
    return smallest;
}

// Only names are compared, so one image used under two different types still links the sets.
bool TextureSet::sharesAtLeastOneFileWith(const TextureSet& other) const
{
    for (const TextureFileInfo& mine : mFiles) {
        for (const TextureFileInfo& theirs : other.mFiles) {
            if (mine.fileName() == theirs.fileName())
                return true;
        }
    }
    return false;
}

// Sets with fewer files come first; sets of equal length are decided at the first position where
// their entries differ.
bool TextureSet::operator<(const TextureSet& other) const
{
    if (mFiles.size() != other.mFiles.size())
        return mFiles.size() < other.mFiles.size();
    for (int i = 0; i < mFiles.size(); ++i) {
        if (mFiles[i] < other.mFiles[i])
            return true;
        // Without this reverse test a later position could overrule an earlier one, and two sets
        // could each come before the other.
        if (other.mFiles[i] < mFiles[i])
            return false;
    }
    return false;
}

// XOR makes the result independent of the order of the files.
size_t qHash(const TextureSet& set, size_t seed)
{
    size_t hash = 0;
    for (const TextureFileInfo& file : set.files())
        hash ^= qHash(file, seed);
    return hash;
}

TextureTypeSizeRatio::TextureTypeSizeRatio(const QString& type, const QSize& size)
    : mType(type)
    , mSize(size)
{
}

// Widths suffice because a bucket refuses types of differing aspect: 512 wide against a largest of
// 2048 gives 0.25.
double TextureTypeSizeRatio::sizeRatio() const
{
    // A zero-wide reference would give infinity or NaN, which no fuzzy comparison can match again.
    if (mLargestTextureSize.width() <= 0 || mLargestTextureSize.height() < 0)
        return 0.0;
    return double(mSize.width()) / double(mLargestTextureSize.width());
}

bool TextureTypeSizeRatio::operator==(const TextureTypeSizeRatio& other) const
{
    return mType == other.mType && qFuzzyCompare(sizeRatio(), other.sizeRatio());
}

size_t qHash(const TextureTypeSizeRatio& ratio, size_t seed)
{
    return qHash(ratio.type(), seed) ^ ::qHash(ratio.sizeRatio(), seed);
}

// True when the other list has every type of this one plus at least one more, with all ratios
// scaled by one common factor. Ratios A 1.0, B 0.5 fit into A 0.5, B 0.25, C 1.0: A sets the
// factor 0.5, and B gives 0.5 * 0.5 = 0.25.
bool TextureTypeSizeRatioList::isValidSubsetOf(const TextureTypeSizeRatioList& other) const
{
    if (isEmpty() || other.size() <= size())
        return false;
    QHash<QString, double> otherRatios;
    for (const TextureTypeSizeRatio& entry : other)
        otherRatios.insert(entry.type(), entry.sizeRatio());
    double factor = 0.0;
    for (const TextureTypeSizeRatio& entry : *this) {
        const auto found = otherRatios.constFind(entry.type());
        if (found == otherRatios.constEnd())
            return false;
        const double ratio = entry.sizeRatio();
        if (factor != 0.0) {
            if (!qFuzzyCompare(found.value(), ratio * factor))
                return false;
        } else {
            factor = found.value() / ratio;
        }
    }
    return true;
}

double TextureTypeSizeRatioList::sizeRatioRatio(const TextureTypeSizeRatioList& other) const
{
    if (*this == other)
        return 1.0;
    for (const TextureTypeSizeRatio& a : *this) {
        for (const TextureTypeSizeRatio& b : other) {
            if (a.type() == b.type())
                return b.sizeRatio() / a.sizeRatio();
        }
    }
    return 1.0;
}

} // namespace vx
