#pragma once

#include "geometry/ShapePlacement.h"
#include "model/scene/Material.h"
#include "model/scene/Mesh.h"
#include "model/scene/PolygonList.h"
#include "model/scene/Scene.h"
#include "model/scene/Texture.h"
#include "qel_tools/core/Error.h"

#include <QList>
#include <QPair>
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QStringList>

using namespace vx;

// Hand-made scene nodes for the tests of the model and of what reads it (shapes, grouping,
// bucketing): only what those ask of a scene, without a model file behind them. Header only, so a
// test that includes it links the model library itself.
namespace fakes {

class FakeTexture : public Texture
{
public:
    // An invalid size stands for an image that cannot be read: textureSize() throws, as the image
    // cache's reader does.
    FakeTexture(const QString& fileName, const QSize& size, Scene* scene = nullptr, const QString& uvSet = QString())
        : Texture(scene)
        , mFileName(fileName)
        , mSize(size)
        , mUvSet(uvSet)
    {
    }
    QString namePath() const override { return QString(); }
    QString fileName(bool) const override { return mFileName; }
    QString origFileName() const override { return mFileName; }
    QString textureId() const override { return QString(); }
    int channels() const override { return 4; }
    QString uvSet() const override { return mUvSet; }
    double scaleFactor() const override { return 1.0; }
    QSize textureSize() const override
    {
        if (!mSize.isValid())
            throw Error(QStringLiteral("Cannot read ") + mFileName);
        return mSize;
    }
    void setOrigFileName(const QString&) override { }

private:
    QString mFileName;
    QSize mSize;
    QString mUvSet;
};

class FakeMaterial : public Material
{
public:
    // Textures by mapped type, in mapping order.
    explicit FakeMaterial(const QList<QPair<QString, FakeTexture*>>& textures)
        : Material(static_cast<Scene*>(nullptr))
        , mTextures(textures)
    {
    }
    QString namePath() const override { return QString(); }
    QString name() const override { return QStringLiteral("material"); }
    QStringList textureTypes() const override
    {
        QStringList types;
        for (const auto& entry : mTextures)
            types.append(entry.first);
        return types;
    }
    QStringList origTextureTypes() const override { return textureTypes(); }
    Texture* textureByType(const QString& type) const override
    {
        for (const auto& entry : mTextures) {
            if (entry.first == type)
                return entry.second;
        }
        return nullptr;
    }
    Texture* textureByOrigType(const QString& type) const override { return textureByType(type); }
    int textureCount() const override { return int(mTextures.size()); }
    QString shaderInfo() const override { return QString(); }
    void addTexture(Texture*, const QString&) override { }
    void removeTexture(const QString&) override { }

private:
    QList<QPair<QString, FakeTexture*>> mTextures;
};

class FakeMesh : public Mesh
{
public:
    explicit FakeMesh(const QString& name, SceneNode* parent = nullptr, const QStringList& uvSets = {})
        : Mesh(parent)
        , mName(name)
        , mUvSets(uvSets)
    {
    }
    QString namePath() const override { return QString(); }
    QString name() const override { return mName; }
    QList<Material*> materials() const override { return {}; }
    QList<PolygonList*> polygonLists() const override { return {}; }
    QStringList uvSetNames() const override { return mUvSets; }

private:
    QString mName;
    QStringList mUvSets;
};

// A polygon list of given UV polygons; by default one triangle inside the unit square, or one
// reaching past it (tiling).
class FakeList : public PolygonList
{
public:
    explicit FakeList(const QList<QPolygonF>& polygons)
        : FakeList(nullptr, nullptr, polygons)
    {
    }
    FakeList(Mesh* mesh, Material* material, const QList<QPolygonF>& polygons)
        : PolygonList(mesh)
        , mMaterial(material)
        , mPolygons(polygons)
    {
    }
    FakeList(Mesh* mesh, Material* material, bool tiling = false)
        : FakeList(mesh, material,
                   {tiling ? QPolygonF({QPointF(0, 0), QPointF(1.5, 0), QPointF(0, 1)})
                           : QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(0, 1)})})
    {
    }
    QString namePath() const override { return QString(); }
    QList<QPolygonF> polygons() const override { return mPolygons; }
    Material* material() const override { return mMaterial; }
    QString uvSet() const override { return QString(); }
    void updatePolygon(int, const ShapePlacement&) override { }

private:
    Material* mMaterial;
    QList<QPolygonF> mPolygons;
};

} // namespace fakes
