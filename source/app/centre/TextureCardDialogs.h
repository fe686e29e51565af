#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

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

    // Opens the chooser of the texture's file; `stillApplies` is asked before its answer is written (see
    // ConfigureTextureDialog::execDialog).
    virtual void configureTexture(Texture* texture, std::function<bool()> stillApplies) = 0;
    // Opens the custom texture dialog; texturesChanged() follows when it is accepted.
    virtual void configureCustomTexture(CustomTextureAdapter* texture) = 0;
    // Opens the new textures dialog modal to its window and returns; `chosen` hears the answer when it
    // is accepted, nothing when it is not.
    virtual void chooseTextureTypes(QWidget* parent, const QStringList& files, const TextureTypeList* types,
                                    const QList<Material*>& materials,
                                    const std::function<void(const NewTextures&)>& chosen) = 0;

signals:
    // The custom texture dialog's "Remove texture".
    void removeTexture(vx::CustomTextureAdapter* texture);
    // A dialog's answer changed the textures shown.
    void texturesChanged();
};

} // namespace vx
