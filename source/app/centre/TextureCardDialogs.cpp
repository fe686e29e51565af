#include "app/centre/TextureCardDialogs.h"

namespace {

// Stands in until the texture dialogs are part of the program: nothing is configured and no new
// texture is accepted.
class PendingDialogs : public TextureCardDialogs
{
public:
    void configureTexture(Texture*) override {}
    void configureCustomTexture(CustomTextureAdapter*) override {}
    std::optional<NewTextures> chooseTextureTypes(QWidget*, const QStringList&, const TextureTypeList*,
                                                  const QList<Material*>&) override
    {
        return std::nullopt;
    }
};

} // namespace

TextureCardDialogs::~TextureCardDialogs() = default;

std::unique_ptr<TextureCardDialogs> TextureCardDialogs::create(QWidget*)
{
    return std::make_unique<PendingDialogs>();
}
