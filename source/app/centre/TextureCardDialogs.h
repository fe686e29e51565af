#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QWidget;

namespace vx {

class CustomTextureAdapter;
class Material;
class Texture;
class TextureTypeList;

// The texture dialogs as the texture cards view uses them: configuring a texture of a model,
// configuring (or removing) a custom texture, and asking which types new image files are to serve as.
class TextureCardDialogs : public QObject
{
    Q_OBJECT

public:
    // What the user chose in the new textures dialog: files and types in parallel, and the material.
    struct NewTextures
    {
        QStringList files;
        QStringList types;
        Material* material = nullptr;
    };

    ~TextureCardDialogs() override;

    // The program's dialogs, created with the view as their parent and kept as long as it lives.
    static std::unique_ptr<TextureCardDialogs> create(QWidget* view);

    virtual void configureTexture(Texture* texture) = 0;
    virtual void configureCustomTexture(CustomTextureAdapter* texture) = 0;
    // Runs the new textures dialog modally; nothing when it is not accepted.
    virtual std::optional<NewTextures> chooseTextureTypes(QWidget* parent, const QStringList& files,
                                                          const TextureTypeList* types,
                                                          const QList<Material*>& materials) = 0;

signals:
    // The custom texture dialog's "Remove texture".
    void removeTexture(vx::CustomTextureAdapter* texture);
};

} // namespace vx
