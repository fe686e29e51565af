#pragma once

#include <QHashFunctions>
#include <QList>
#include <QSize>
#include <QString>

namespace vx {

class Material;

// One texture file of a material: its mapped type, full path and pixel size (-1 x -1 when the image
// could not be read).
class TextureFileInfo
{
public:
    TextureFileInfo(const QString& type, const QString& fileName, const QSize& size);

    QString type() const { return mType; }
    QString fileName() const { return mFileName; }
    QSize size() const { return mSize; }

    bool operator==(const TextureFileInfo& other) const;
    bool operator!=(const TextureFileInfo& other) const { return !(*this == other); }
    // By type, then by file name; the size does not take part.
    bool operator<(const TextureFileInfo& other) const;

private:
    QString mType;
    QString mFileName;
    QSize mSize;
};

size_t qHash(const TextureFileInfo& info, size_t seed = 0);

// The texture files of one material in the order of its type mappings: the key by which a run groups
// polygon lists. Two sets are equal only with the same files in the same order.
class TextureSet
{
public:
    TextureSet() = default;
    explicit TextureSet(Material* material);
    explicit TextureSet(const QList<TextureFileInfo>& files);

    QList<TextureFileInfo> files() const { return mFiles; }
    int indexOf(const QString& type) const;
    // The file of the largest area (the first of equals); 0 x 0 without files.
    QSize largestTextureSize() const;
    // The file of the smallest area (the first of equals). Needs at least one file.
    QSize smallestTextureSize() const;
    bool sharesAtLeastOneFileWith(const TextureSet& other) const;

    bool operator==(const TextureSet& other) const { return mFiles == other.mFiles; }
    bool operator!=(const TextureSet& other) const { return !(*this == other); }
    bool operator<(const TextureSet& other) const;

private:
    QList<TextureFileInfo> mFiles;
};

size_t qHash(const TextureSet& set, size_t seed = 0);

// A texture type with its pixel size, measured against the largest texture of its bucket or sheet.
class TextureTypeSizeRatio
{
public:
    TextureTypeSizeRatio(const QString& type, const QSize& size);

    QString type() const { return mType; }
    QSize size() const { return mSize; }
    QSize largestTextureSize() const { return mLargestTextureSize; }
    void setLargestTextureSize(const QSize& size) { mLargestTextureSize = size; }
    // Width over the reference width; 0 while there is no usable reference.
    double sizeRatio() const;

    // Same type and, within floating-point noise, the same ratio.
    bool operator==(const TextureTypeSizeRatio& other) const;
    bool operator!=(const TextureTypeSizeRatio& other) const { return !(*this == other); }

private:
    QString mType;
    QSize mSize;
    QSize mLargestTextureSize = QSize(-1, -1);
};

size_t qHash(const TextureTypeSizeRatio& ratio, size_t seed = 0);

class TextureTypeSizeRatioList : public QList<TextureTypeSizeRatio>
{
public:
    using QList<TextureTypeSizeRatio>::QList;
    TextureTypeSizeRatioList() = default;
    TextureTypeSizeRatioList(const QList<TextureTypeSizeRatio>& list)
        : QList<TextureTypeSizeRatio>(list)
    {
    }

    // Whether these types are a proper subset of other's whose sizes all relate to other's by one
    // common factor, so that their textures can share a sheet made for other.
    bool isValidSubsetOf(const TextureTypeSizeRatioList& other) const;
    // The factor by which other's textures are scaled relative to these: 1 for equal lists, else other's
    // ratio over this one's for the first type they share, 1 when they share none.
    double sizeRatioRatio(const TextureTypeSizeRatioList& other) const;
};

} // namespace vx
