#pragma once

#include "packer/SheetPackerInput.h"
#include "packing_model/TextureSet.h"
#include "shapes/PolyShape.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <tuple>

namespace vx {

class IAbortCheck;
class Material;
class PolygonList;

// The polygon lists of a run that use one texture set. They are merged into shapes together and
// travel together through bucketing, packing and export. Always held by QSharedPointer; the sheet
// packer reads its shapes through the shape-source interface.
class PolygonSet : public PackerShapeSource
{
public:
    explicit PolygonSet(const TextureSet& textureSet);

    void addPolygonList(PolygonList* list);
    QList<PolygonList*> polygonLists() const { return mPolygonLists; }
    TextureSet textureSet() const { return mTextureSet; }
    // The shapes merged from the lists; empty until mergePolygonsToShapes.
    QList<PolyShape> polyShapes() const { return mPolyShapes; }

    // Merges the lists' polygons into shapes, judged at the texel size of the set's smallest texture,
    // and measures their area. Needs at least one texture file of positive size. The abort check (may be
    // null) is asked throughout; once it answers, the merge ends with AbortedError and the set keeps
    // the shapes it had.
    void mergePolygonsToShapes(const IAbortCheck* abortCheck = nullptr);

    // Total area of the merged shapes in square grid units; 0 until merged.
    quint64 area() const { return mArea; }
    // For sets whose shapes were measured elsewhere (tools, tests).
    void setArea(quint64 area) { mArea = area; }
    // For sets whose shapes were made elsewhere (tools, tests); their pixel shapes are made again.
    void setPolyShapes(const QList<PolyShape>& shapes);

    int shapeCount() const override { return int(mPolyShapes.size()); }
    // Simplified at level 10, the level at which the packer takes shapes. Made once per shape and size:
    // a sheet's attempts, the advice of a refusal and the run's report ask for the same shapes again,
    // and a shape of many holes takes seconds to draw, trace and simplify.
    ShapeWithHoles pixelShape(int index, const QSize& textureSize,
                              const IAbortCheck* abortCheck = nullptr) const override;
    QRect gridBounds(int index) const override;
    int gridSize() const override;

    // Whether any of the lists leaves the unit square, so that its textures cannot be cut up.
    bool usesTiling() const;
    // The first list's material that is blocked, or null. Such a material holds a texture the run does
    // not pack (a layered or procedural one, one on a property no texture type reads) that a viewer reads
    // through the same UVs, so the set's UVs must stay where they are.
    const Material* blockedMaterial() const;

private:
    // The pixel shapes made so far, by shape index and texture size; a copy of the set starts without.
    struct PixelShapes
    {
        PixelShapes() = default;
        PixelShapes(const PixelShapes&) { }
        PixelShapes& operator=(const PixelShapes&)
        {
            const std::lock_guard<std::mutex> locked(lock);
            shapes.clear();
            return *this;
        }

        std::mutex lock;
        std::map<std::tuple<int, int, int>, ShapeWithHoles> shapes;
    };

    QList<PolygonList*> mPolygonLists; // owned by the cloned scenes
    QList<PolyShape> mPolyShapes;
    mutable PixelShapes mPixelShapes;
    quint64 mArea = 0;
    TextureSet mTextureSet;
};

using PolygonSetPtr = QSharedPointer<PolygonSet>;

// Every polygon list of a run, grouped into one polygon set per distinct texture set.
class PolygonsByTextureSet
{
public:
    // Files the list under the texture set of its material; false (and nothing stored) when the
    // material has no texture files.
    bool addPolygonList(PolygonList* list);
    // Files the list under a texture set given by the caller; false for a set without files.
    bool addPolygonList(const TextureSet& textureSet, PolygonList* list);
    void addTextureFiles(const QList<TextureFileInfo>& files);

    // The set for the key; null when there is none.
    PolygonSetPtr polygonSet(const TextureSet& textureSet) const;
    // The keys in the order first met.
    QList<TextureSet> textureSets() const { return mTextureSets; }
    QStringList textureFiles() const { return mTextureFiles; }

    // Merges the shapes of every polygon set, in the order of textureSets(); `done` (when set) hears
    // after each set how many of how many are merged. Stops with AbortedError once the abort check
    // (may be null) answers.
    void mergePolygonsToShapes(const std::function<void(int merged, int total)>& done = {},
                               const IAbortCheck* abortCheck = nullptr);
    void clear();

private:
    QHash<TextureSet, PolygonSetPtr> mPolygonSets;
    QList<TextureSet> mTextureSets;
    QStringList mTextureFiles;
    // The same names, for the test whether one is known: a run may meet thousands.
    QSet<QString> mKnownTextureFiles;
};

} // namespace vx
