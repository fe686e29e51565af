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

void ConfigureTextureDialog::execDialog(Texture* texture, std::function<void(bool)> answered,
                                        std::function<bool()> stillApplies)
{
    TextureFileMapping* mapping = texture ? texture->fileMapping() : nullptr;
    if (!mapping) {
        if (answered)
            answered(false);
        return;
    }

    // The chooser opens at the file in use, so the user sees which one it is; a file that is gone
    // leaves the folder where the last image was found, or the model's own.
    const QString current = texture->fileName(false);
    const QString start = QFileInfo::exists(current) ? current : TextureImportFolder::startFolder(texture->modelFile());

    GFileDialog::openOpenFileName(
        this, tr("Select texture"), start, TextureImportFolder::fileFilter(),
        [mapping, answered = std::move(answered), stillApplies = std::move(stillApplies)](const QString& chosen) {
            const bool written = !chosen.isEmpty() && (!stillApplies || stillApplies());
            if (written) {
                mapping->setMappedFileName(chosen);
                TextureImportFolder::remember(chosen);
            }
            if (answered)
                answered(written);
        });
}

} // namespace vx
