#pragma once

#include <QDialog>
#include <QStringList>

class Ui_CustomTextureDialog;

namespace vx {

class CustomTextureAdapter;
class GraphicsModelFile;
class Material;
class Project;

// Edits one custom texture of a material: the image file, the texture type it fills (types the
// material already has are not offered) and the UV set it is mapped with; "Remove texture" asks the
// owner, through removeTexture, to remove it. Each changed value is one undoable step. The dialog opens
// modal to its window and returns at once; the answer takes effect when the user gives it.
class CustomTextureDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CustomTextureDialog(QWidget* parent);
    ~CustomTextureDialog() override;

    // Opens the dialog for the texture; OK changes it, then textureChanged() follows.
    void configureTexture(CustomTextureAdapter* texture);
    // Asks for an image and opens the dialog; OK creates a custom texture of the material from it,
    // then textureChanged() follows.
    void addTexture(Material* material);
    // The rest of addTexture, once the image was chosen.
    void addChosenTexture(Material* material, const QString& chosen);
    // Rejects the dialog, then asks for the removal of the texture being configured.
    void removeButtonClicked();

    void initTextureTypeDropdown(Project* project, Material* material, const QString& currentType);
    void initUVSetDropdown(GraphicsModelFile* modelFile, const QString& currentUvSet);
    QStringList collectAllUsedUVSets(GraphicsModelFile* modelFile);

signals:
    void removeTexture(vx::CustomTextureAdapter* texture);
    // OK changed the texture being configured, or added one.
    void textureChanged();

private:
    void applyAnswer();
    void applyToTexture();
    void addToMaterial();

    Ui_CustomTextureDialog* ui;
    // What the open dialog is about: the texture configured, or the material a texture is added to.
    CustomTextureAdapter* mTexture = nullptr;
    Material* mAddTo = nullptr;
};

} // namespace vx
