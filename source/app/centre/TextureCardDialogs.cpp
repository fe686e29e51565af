#include "app/centre/TextureCardDialogs.h"

#include "app/dialogs/ConfigureTextureDialog.h"
#include "app/dialogs/CustomTextureDialog.h"
#include "app/dialogs/NewTexturesDialog.h"
#include "model/project/CustomTextureAdapter.h"

namespace vx {

namespace {

// The configuration dialogs are made once with the view as parent and kept for its life; the new
// textures dialog is made for each showing.
class ProgramDialogs : public TextureCardDialogs
{
public:
    explicit ProgramDialogs(QWidget* view)
        : mConfigure(new ConfigureTextureDialog(view))
        , mCustom(new CustomTextureDialog(view))
    {
        connect(mCustom, &CustomTextureDialog::removeTexture, this, &TextureCardDialogs::removeTexture);
    }

    void configureTexture(Texture* texture) override { mConfigure->execDialog(texture); }
    void configureCustomTexture(CustomTextureAdapter* texture) override { mCustom->configureTexture(texture); }
    std::optional<NewTextures> chooseTextureTypes(QWidget* parent, const QStringList& files,
                                                  const TextureTypeList* types,
                                                  const QList<Material*>& materials) override
    {
        NewTexturesDialog dialog(parent, files, types, materials);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return NewTextures{dialog.mappedTextureFiles(), dialog.textureTypes(), dialog.selectedMaterial()};
    }

private:
    // Children of the view.
    ConfigureTextureDialog* mConfigure;
    CustomTextureDialog* mCustom;
};

} // namespace

TextureCardDialogs::~TextureCardDialogs() = default;

std::unique_ptr<TextureCardDialogs> TextureCardDialogs::create(QWidget* view)
{
    return std::make_unique<ProgramDialogs>(view);
}

} // namespace vx
