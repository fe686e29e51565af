/*
 * Puts the texture cards' three dialogs behind one interface. Requests come in through the virtual
 * methods; answers go back as the base class's signals for a custom texture, or through the
 * caller's callback for new image files. The view passed to create() is the parent of the two
 * lasting dialogs, so it must outlive the returned object's use.
 */
#include "app/centre/TextureCardDialogs.h"

#include "app/dialogs/ConfigureTextureDialog.h"
#include "app/dialogs/CustomTextureDialog.h"
#include "app/dialogs/NewTexturesDialog.h"
#include "model/project/CustomTextureAdapter.h"

#include <utility>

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
        // Signals are chained to the base class's signals, so a listener needs no knowledge of the
        // dialog behind them.
        connect(mCustom, &CustomTextureDialog::removeTexture, this, &TextureCardDialogs::removeTexture);
        connect(mCustom, &CustomTextureDialog::textureChanged, this, &TextureCardDialogs::texturesChanged);
    }

    void configureTexture(Texture* texture, std::function<bool()> stillApplies) override
    {
        mConfigure->execDialog(texture, {}, std::move(stillApplies));
    }
    void configureCustomTexture(CustomTextureAdapter* texture) override { mCustom->configureTexture(texture); }
    void chooseTextureTypes(QWidget* parent, const QStringList& files, const TextureTypeList* types,
                            const QList<Material*>& materials,
                            const std::function<void(const NewTextures&)>& chosen) override
    {
        auto* dialog = new NewTexturesDialog(parent, files, types, materials);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // `chosen` is copied into the lambda because open() returns at once, when the caller's
        // function may already be gone. With `parent` as context, a destroyed parent is never
        // called back.
        connect(dialog, &QDialog::accepted, parent, [dialog, chosen] {
            chosen(NewTextures{dialog->mappedTextureFiles(), dialog->textureTypes(), dialog->selectedMaterial()});
        });
        dialog->open();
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
