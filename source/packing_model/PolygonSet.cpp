#include "packing_model/PolygonSet.h"

#include "model/scene/Material.h"
#include "shapes/PolygonsToShapes.h"

#include "model/scene/PolygonList.h"
#include <algorithm>

namespace vx {

PolygonSet::PolygonSet(const TextureSet& textureSet)
    : mTextureSet(textureSet)
{
}

void PolygonSet::addPolygonList(PolygonList* list)
{
    mPolygonLists.append(list);
}

namespace {

// Placeholder maps (a flat colour in 1 x 1 to 16 x 16 texels) are common second textures; judged at
// their texel, every island of the larger textures would grow to a whole texture.
bool isPlaceholderSize(const QSize& size)
{
    return std::max(size.width(), size.height()) <= 16;
}

// The texture whose texel judges the set's details: the smallest one, leaving out placeholder maps
// while a larger texture is there.
QSize detailTextureSize(const TextureSet& set)
{
    QSize smallest;
    for (const TextureFileInfo& file : set.files()) {
        const QSize size = file.size();
        if (isPlaceholderSize(size))
            continue;
        if (!smallest.isValid() || qint64(size.width()) * size.height() < qint64(smallest.width()) * smallest.height())
            smallest = size;
    }
    return smallest.isValid() ? smallest : set.smallestTextureSize();
}

} // namespace

void PolygonSet::mergePolygonsToShapes(const IAbortCheck* abortCheck)
{
    const QSize smallest = detailTextureSize(mTextureSet);
    // Grid units per texel of that texture: smaller details cannot be seen in it. A degenerate size
    // (which the run refuses before merging) judges at the whole grid rather than dividing by zero.
    const int side = std::min(smallest.width(), smallest.height());
    const int pixelSize = int(PolygonsToShapes::integerScaleFactor() / uint64_t(std::max(side, 1)));
    mPolyShapes = PolygonsToShapes().merge(mPolygonLists, pixelSize, abortCheck);
    {
        const std::lock_guard<std::mutex> locked(mPixelShapes.lock);
        mPixelShapes.shapes.clear();
    }
    // Summed in single precision, as the areas of the shapes come; bucket and group order compare
    // these sums.
    mArea = 0;
    for (const PolyShape& shape : std::as_const(mPolyShapes))
        mArea = quint64(std::max(0.0f, float(mArea) + shape.shape().area()));
}

void PolygonSet::setPolyShapes(const QList<PolyShape>& shapes)
{
    mPolyShapes = shapes;
    const std::lock_guard<std::mutex> locked(mPixelShapes.lock);
    mPixelShapes.shapes.clear();
}

ShapeWithHoles PolygonSet::pixelShape(int index, const QSize& textureSize, const IAbortCheck* abortCheck) const
{
    const std::tuple<int, int, int> key(index, textureSize.width(), textureSize.height());
    {
        const std::lock_guard<std::mutex> locked(mPixelShapes.lock);
        const auto found = mPixelShapes.shapes.find(key);
        if (found != mPixelShapes.shapes.end())
            return found->second;
    }
    // Made outside the lock; two threads asking at once make the same shape. A shape whose making was
    // stopped is not kept.
    const ShapeWithHoles shape = mPolyShapes.at(index).pixelShape(textureSize, 10, abortCheck);
    const std::lock_guard<std::mutex> locked(mPixelShapes.lock);
    mPixelShapes.shapes.emplace(key, shape);
    return shape;
}

QRect PolygonSet::gridBounds(int index) const
{
    return mPolyShapes.at(index).shape().polygon().boundingRect();
}

int PolygonSet::gridSize() const
{
    return int(PolygonsToShapes::integerScaleFactor());
}

bool PolygonSet::usesTiling() const
{
    for (const PolygonList* list : mPolygonLists) {
        if (list->usesTiling())
            return true;
    }
    return false;
}

const Material* PolygonSet::blockedMaterial() const
{
    for (const PolygonList* list : mPolygonLists) {
        const Material* material = list->material();
        if (material && material->isBlocked())
            return material;
    }
    return nullptr;
}

bool PolygonsByTextureSet::addPolygonList(PolygonList* list)
{
    Material* material = list->material();
    if (!material)
        return false;
    return addPolygonList(TextureSet(material), list);
}

bool PolygonsByTextureSet::addPolygonList(const TextureSet& textureSet, PolygonList* list)
{
    if (textureSet.files().isEmpty())
        return false;
    PolygonSetPtr& entry = mPolygonSets[textureSet];
    if (!entry) {
        entry = PolygonSetPtr::create(textureSet);
        mTextureSets.append(textureSet);
        addTextureFiles(textureSet.files());
    }
    entry->addPolygonList(list);
    return true;
}

void PolygonsByTextureSet::addTextureFiles(const QList<TextureFileInfo>& files)
{
    for (const TextureFileInfo& file : files) {
        if (!mKnownTextureFiles.contains(file.fileName())) {
            mKnownTextureFiles.insert(file.fileName());
            mTextureFiles.append(file.fileName());
        }
    }
}

PolygonSetPtr PolygonsByTextureSet::polygonSet(const TextureSet& textureSet) const
{
    return mPolygonSets.value(textureSet);
}

void PolygonsByTextureSet::mergePolygonsToShapes(const std::function<void(int merged, int total)>& done,
                                                 const IAbortCheck* abortCheck)
{
    for (int i = 0; i < mTextureSets.size(); ++i) {
        mPolygonSets.value(mTextureSets.at(i))->mergePolygonsToShapes(abortCheck);
        if (done)
            done(i + 1, int(mTextureSets.size()));
    }
}

void PolygonsByTextureSet::clear()
{
    mPolygonSets.clear();
    mTextureSets.clear();
    mTextureFiles.clear();
    mKnownTextureFiles.clear();
}

} // namespace vx
