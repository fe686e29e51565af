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
// owner, through removeTexture, to remove it. Each changed value is one undoable step.
class CustomTextureDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CustomTextureDialog(QWidget* parent);
    ~CustomTextureDialog() override;

    void configureTexture(CustomTextureAdapter* texture);
    // Asks for an image and creates a custom texture of the material from it.
    void addTexture(Material* material);
    // Rejects the dialog, then asks for the removal of the texture being configured.
    void removeButtonClicked();

    void initTextureTypeDropdown(Project* project, Material* material, const QString& currentType);
    void initUVSetDropdown(GraphicsModelFile* modelFile, const QString& currentUvSet);
    QStringList collectAllUsedUVSets(GraphicsModelFile* modelFile);

signals:
    void removeTexture(vx::CustomTextureAdapter* texture);

private:
    Ui_CustomTextureDialog* ui;
    CustomTextureAdapter* mTexture = nullptr;
};

} // namespace vx
