#include "app/centre/TextureCardDialogs.h"

#include "app/dialogs/ConfigureTextureDialog.h"
#include "app/dialogs/CustomTextureDialog.h"
#include "app/dialogs/NewTexturesDialog.h"
#include "project/CustomTextureAdapter.h"

namespace {

// The program's texture dialogs. The two configuration dialogs live as long as the view (it is
// their parent); the new textures dialog is made for each use.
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
    ConfigureTextureDialog* mConfigure;
    CustomTextureDialog* mCustom;
};

} // namespace

TextureCardDialogs::~TextureCardDialogs() = default;

std::unique_ptr<TextureCardDialogs> TextureCardDialogs::create(QWidget* view)
{
    return std::make_unique<ProgramDialogs>(view);
}
