#include "packing_model/ShapesToPack.h"

#include <algorithm>
#include <numeric>

namespace vx {

// The weight of a bucket on its sheet: its shape area times the width of its first texture type, so
// that a small shape cut from a large texture counts for the pixels it takes. Computed as an exact
// 128-bit product, so that the order is a true total order and the same on every run; equal weights
// keep the order in which the buckets came (stable sort).
static unsigned __int128 packingWeight(const ShapesToPackTogether& bucket)
{
    const TextureTypeSizeRatioList types = bucket.textureTypes();
    const int width = types.isEmpty() ? 0 : std::max(0, types.first().size().width());
    return static_cast<unsigned __int128>(bucket.area()) * static_cast<unsigned>(width);
}

ShapesToPack::ShapesToPack(const QList<ShapesToPackTogetherPtr>& buckets)
{
    QList<std::pair<unsigned __int128, ShapesToPackTogetherPtr>> weighted;
    weighted.reserve(buckets.size());
    for (const ShapesToPackTogetherPtr& bucket : buckets)
        weighted.append({packingWeight(*bucket), bucket});
    std::stable_sort(weighted.begin(), weighted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    reserve(weighted.size());
    for (const auto& entry : std::as_const(weighted))
        append(entry.second);
}

QList<ShapesToPackTogetherPtr> ShapesToPack::shapes(PackState state) const
{
    QList<ShapesToPackTogetherPtr> result;
    for (const ShapesToPackTogetherPtr& bucket : *this) {
        bool wanted = false;
        switch (state) {
        case AllShapes:
            wanted = true;
            break;
        case PackedShapes:
            wanted = bucket->isPackable() && bucket->isPacked();
            break;
        case UnpackedShapes:
            wanted = bucket->isPackable() && !bucket->isPacked();
            break;
        case UnpackableShapes:
            wanted = !bucket->isPackable();
            break;
        }
        if (wanted)
            result.append(bucket);
    }
    return result;
}

TextureTypeSizeRatioList ShapesToPack::textureTypes() const
{
    if (isEmpty())
        return {};
    return first()->textureTypes();
}

bool ShapesToPack::isValidSubsetOf(const ShapesToPack& other) const
{
    return textureTypes().isValidSubsetOf(other.textureTypes());
}

bool ShapesToPack::containsUnpacked() const
{
    return std::any_of(begin(), end(), [](const ShapesToPackTogetherPtr& bucket) {
        return bucket->isPackable() && !bucket->isPacked();
    });
}

ShapesToPackList::ShapesToPackList(const QList<ShapesToPackTogetherPtr>& buckets)
{
    // Keys are matched with the lists' own equality, which compares ratios within floating-point noise;
    // a hash of the exact ratios could file fuzzily equal keys apart. A run has few distinct keys.
    QList<TextureTypeSizeRatioList> keys;
    QList<QList<ShapesToPackTogetherPtr>> filed;
    for (const ShapesToPackTogetherPtr& bucket : buckets) {
        const TextureTypeSizeRatioList key = bucket->textureTypes();
        const auto found = std::find(keys.cbegin(), keys.cend(), key);
        if (found == keys.cend()) {
            keys.append(key);
            filed.append({bucket});
        } else {
            filed[int(found - keys.cbegin())].append(bucket);
        }
    }
    QList<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) { return keys[a].size() > keys[b].size(); });
    for (int index : std::as_const(order))
        append(ShapesToPack(filed[index]));
}

QList<ShapesToPack> ShapesToPackList::unpackedShapesWithSmallerTextureSets(const ShapesToPack& group) const
{
    QList<ShapesToPack> result;
    for (int index : indicesOfUnpackedShapesWithSmallerTextureSets(group))
        result.append(at(index));
    return result;
}

QList<int> ShapesToPackList::indicesOfUnpackedShapesWithSmallerTextureSets(const ShapesToPack& group) const
{
    QList<int> result;
    for (int i = 0; i < size(); ++i) {
        if (at(i).containsUnpacked() && at(i).isValidSubsetOf(group))
            result.append(i);
    }
    return result;
}

} // namespace vx
