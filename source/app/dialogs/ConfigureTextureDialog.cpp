#include "app/dialogs/ConfigureTextureDialog.h"

#include "app/dialogs/TextureImportFolder.h"
#include "model/project/TextureFileMapping.h"
#include "model/scene/Texture.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "ui_ConfigureTextureDialog.h"

#include <QFileInfo>

namespace vx {

ConfigureTextureDialog::ConfigureTextureDialog(QWidget* parent)
    : QDialog(parent, Qt::Sheet)
    , ui(new Ui_ConfigureTextureDialog)
{
    ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    ui->mappedFileName->setMode(GFileNameEdit::Open);
}

ConfigureTextureDialog::~ConfigureTextureDialog()
{
    delete ui;
}

bool ConfigureTextureDialog::execDialog(Texture* texture)
{
    TextureFileMapping* mapping = texture ? texture->fileMapping() : nullptr;
    if (!mapping)
        return false;

    // The chooser opens at the file in use, so the user sees which one it is; a file that is gone
    // leaves the folder where the last image was found, or the model's own.
    const QString current = texture->fileName(false);
    const QString start = QFileInfo::exists(current) ? current : TextureImportFolder::startFolder(texture->modelFile());

    const QString chosen = GFileDialog::getOpenFileName(this, tr("Select texture"), start,
                                                        TextureImportFolder::fileFilter());
    if (chosen.isEmpty())
        return false;
    mapping->setMappedFileName(chosen);
    TextureImportFolder::remember(chosen);
    return true;
}

} // namespace vx
