#pragma once

#include "packing_model/PolygonSet.h"
#include "packing_model/TextureSet.h"
#include "qel_tools/core/Error.h"
#include "scene/Material.h"
#include "scene/Mesh.h"
#include "scene/PolygonList.h"
#include "scene/Scene.h"
#include "scene/Texture.h"

#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>
#include <ostream>
#include <vector>

// GoogleTest finds this printer by argument-dependent lookup, so it has to sit in QString's own
// namespace, the global one; inside packtest it would not be picked up for failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace packtest {

// Hand-made scene nodes: just what grouping and bucketing ask of a scene.

class FakeTexture : public Texture
{
public:
    // An invalid size stands for an image that cannot be read: textureSize() throws, as the image
    // cache's reader does.
    FakeTexture(const QString& fileName, const QSize& size)
        : Texture(static_cast<Scene*>(nullptr)), mFileName(fileName), mSize(size)
    {
    }
    QString namePath() const override { return QString(); }
    QString fileName(bool) const override { return mFileName; }
    QString origFileName() const override { return mFileName; }
    QString textureId() const override { return QString(); }
    int channels() const override { return 4; }
    QString uvSet() const override { return QString(); }
    double scaleFactor() const override { return 1.0; }
    QSize textureSize() const override
    {
        // A default QSize() is -1x-1 and throws here, while 0x0 counts as valid and is returned.
        if (!mSize.isValid())
            throw Error(QStringLiteral("Cannot read ") + mFileName);
        return mSize;
    }
    void setOrigFileName(const QString&) override {}

private:
    QString mFileName;
    QSize mSize;
};

// Borrows its textures: the pointers are stored as given and never deleted here, so the textures
// must outlive the material's use.
class FakeMaterial : public Material
{
public:
    // Textures by mapped type, in mapping order.
    explicit FakeMaterial(const QList<QPair<QString, FakeTexture*>>& textures)
        : Material(static_cast<Scene*>(nullptr)), mTextures(textures)
    {
    }
    QString namePath() const override { return QString(); }
    QString name() const override { return QStringLiteral("material"); }
    QStringList textureTypes() const override
    {
        // Duplicates are kept: a type mapped twice is listed twice and counted twice by
        // textureCount().
        QStringList types;
        for (const auto& entry : mTextures)
            types.append(entry.first);
        return types;
    }
    QStringList origTextureTypes() const override { return textureTypes(); }
    Texture* textureByType(const QString& type) const override
    {
        // The first entry of a type wins, so a later texture under the same type can't be reached
        // by lookup.
        for (const auto& entry : mTextures) {
            if (entry.first == type)
                return entry.second;
        }
        return nullptr;
    }
    Texture* textureByOrigType(const QString& type) const override { return textureByType(type); }
    int textureCount() const override { return int(mTextures.size()); }
    QString shaderInfo() const override { return QString(); }
    void addTexture(Texture*, const QString&) override {}
    void removeTexture(const QString&) override {}

private:
    QList<QPair<QString, FakeTexture*>> mTextures;
};

class FakeMesh : public Mesh
{
public:
    explicit FakeMesh(const QString& name) : Mesh(static_cast<SceneNode*>(nullptr)), mName(name) {}
    QString namePath() const override { return QString(); }
    QString name() const override { return mName; }
    QList<Material*> materials() const override { return {}; }
    QList<PolygonList*> polygonLists() const override { return {}; }
    QStringList uvSetNames() const override { return {}; }

private:
    QString mName;
};

class FakeList : public PolygonList
{
public:
    FakeList(Mesh* mesh, Material* material, const QList<QPolygonF>& polygons)
        : PolygonList(mesh), mMaterial(material), mPolygons(polygons)
    {
    }
    // One triangle per list. The tiling one runs to u = 1.5, past the 0 to 1 texture square; the
    // plain one touches 1 but stays within it.
    FakeList(Mesh* mesh, Material* material, bool tiling = false)
        : PolygonList(mesh), mMaterial(material),
          mPolygons{tiling ? QPolygonF({QPointF(0, 0), QPointF(1.5, 0), QPointF(0, 1)})
                           : QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)})}
    {
    }
    QString namePath() const override { return QString(); }
    QList<QPolygonF> polygons() const override { return mPolygons; }
    Material* material() const override { return mMaterial; }
    QString uvSet() const override { return QString(); }
    // Placements are dropped, so polygons() keeps returning the coordinates given at construction.
    void updatePolygon(int, const ShapePlacement&) override {}

private:
    Material* mMaterial;
    QList<QPolygonF> mPolygons;
};

// A texture set written as "type:file:WxH" entries.
inline TextureSet textureSet(const QStringList& entries)
{
    QList<TextureFileInfo> files;
    for (const QString& entry : entries) {
        // "diffuse:a.png:64x32" gives type diffuse, file a.png and size 64x32. Missing or
        // non-numeric parts don't fail: "diffuse:a.png" yields 0x0, because value() falls back to
        // an empty string and toInt() to 0. A file name can't contain a colon, as it would be
        // split there.
        const QStringList parts = entry.split(QLatin1Char(':'));
        const QStringList size = parts.value(2).split(QLatin1Char('x'));
        files.append(TextureFileInfo(parts.value(0), parts.value(1),
                                     QSize(size.value(0).toInt(), size.value(1).toInt())));
    }
    return TextureSet(files);
}

// A grouping of hand-made texture sets with the given shape areas; each added entry brings one polygon
// list (on a mesh of the given name) to the set of its texture set.
struct Grouping
{
    PolygonsByTextureSet grouping;
    std::vector<std::unique_ptr<FakeMesh>> meshes;
    // Declared after the meshes, so the lists are destroyed before the meshes they were built on.
    // Holding both by unique_ptr keeps each node's address fixed when the vectors grow, which the
    // raw pointers handed out in add() rely on.
    std::vector<std::unique_ptr<FakeList>> lists;

    PolygonSetPtr add(const QStringList& entries, quint64 area = 0, bool tiling = false,
                      const QString& meshName = QStringLiteral("mesh"))
    {
        const TextureSet set = textureSet(entries);
        meshes.push_back(std::make_unique<FakeMesh>(meshName));
        // Needs the mesh pushed just above, since back() is how the list gets it. The material is
        // null: the textures come from the entries alone.
        lists.push_back(std::make_unique<FakeList>(meshes.back().get(), nullptr, tiling));
        grouping.addPolygonList(set, lists.back().get());
        PolygonSetPtr polygonSet = grouping.polygonSet(set);
        // The area is the caller's number, not measured from the triangle, so tests can choose any
        // value regardless of the shape.
        polygonSet->setArea(area);
        return polygonSet;
    }
};

} // namespace packtest
