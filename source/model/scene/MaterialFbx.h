#pragma once

#include "model/scene/Material.h"

#include <QMap>
#include <QSet>

namespace vx {

namespace fbxscene {
class FileTexture;
class Implementation;
class Material;
struct TextureSource;
} // namespace fbxscene
class SceneFbx;

// A surface material of an FBX scene with the file textures bound to it, each under the name of the
// property or shader binding that holds it ("DiffuseColor", "Maya|baseColor", ...). A material that
// binds a property to several textures, to a layered or a procedural texture, to a map with no file name
// holding other textures, to a texture with a UV transform of its own, or one type twice, is blocked, and
// so is one with a texture on a property no binding reads that it does not bind elsewhere: the run would
// move the UVs under a texture it does not pack as it stands.
class MaterialFbx : public Material
{
public:
    MaterialFbx(SceneFbx* scene, const fbxscene::Material* material);
    ~MaterialFbx() override;

    QString namePath() const override;
    QString name() const override;
    QStringList textureTypes() const override;
    QStringList origTextureTypes() const override;
    Texture* textureByType(const QString& type) const override;
    Texture* textureByOrigType(const QString& origType) const override;
    int textureCount() const override;
    QString shaderInfo() const override { return mShaderInfo; }
    void addTexture(Texture* texture, const QString& origType) override;
    void removeTexture(const QString& origType) override;

    const fbxscene::Material* fbxMaterial() const { return mFbxMaterial; }
    // Whether a texture type reads the material's property (or, with `constant`, its implementation's
    // constant) of that name.
    bool readsProperty(const QString& name, bool constant) const;

    void findTexturesInImplementation(const fbxscene::Implementation* implementation);
    void findStandardTextureChannels();
    void fetchTextureFromProperty(const QString& origType, const QList<fbxscene::TextureSource>& sources);

private:
    // Blocks the material unless every source is a file texture it binds under a type that is read.
    void blockIfUnreadTexture(const QString& property, const QList<fbxscene::TextureSource>& sources);
    bool isBound(const fbxscene::FileTexture* file) const;

    SceneFbx* mScene;
    QMap<QString, Texture*> mTextures;
    const fbxscene::Material* mFbxMaterial;
    QString mShaderInfo;
    QSet<QString> mReadProperties;
    QSet<QString> mReadConstants;
};

} // namespace vx
