#pragma once

#include "model/scene/SceneNode.h"

#include <QList>

namespace vx {

class Texture;
class TextureTypeMapping;

// A material of a scene with its textures, each bound under an original texture type (the name of
// the material property or shader binding that holds it). The project's texture type list gives it
// one type mapping per original type.
class Material : public SceneNode
{
public:
    explicit Material(Scene* scene);

    bool hasBlockedChildren() const override;

    virtual QString name() const = 0;
    // The mapped type of each type mapping, in the mappings' order.
    virtual QStringList textureTypes() const = 0;
    // The original types under which the material holds textures, ascending.
    virtual QStringList origTextureTypes() const = 0;
    virtual Texture* textureByType(const QString& type) const = 0;
    virtual Texture* textureByOrigType(const QString& origType) const = 0;
    virtual int textureCount() const = 0;
    virtual QString shaderInfo() const = 0;
    virtual void addTexture(Texture* texture, const QString& origType) = 0;
    virtual void removeTexture(const QString& origType) = 0;

    void setTypeMappings(const QList<TextureTypeMapping*>& mappings) { mTypeMappings = mappings; }
    QList<TextureTypeMapping*> typeMappings() const { return mTypeMappings; }

protected:
    QList<TextureTypeMapping*> mTypeMappings;
};

} // namespace vx
