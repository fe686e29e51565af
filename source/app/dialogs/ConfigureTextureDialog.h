#pragma once

#include <QDialog>

class Ui_ConfigureTextureDialog;

namespace vx {

class Texture;

// Points one texture of a loaded model file at another image file: the choice is written into the
// texture's file mapping as one undoable step. Only the file chooser is shown; the dialog itself
// serves as its parent.
class ConfigureTextureDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ConfigureTextureDialog(QWidget* parent);
    ~ConfigureTextureDialog() override;

    // True when a file was chosen and written into the mapping; false when the chooser was cancelled.
    bool execDialog(Texture* texture);

private:
    Ui_ConfigureTextureDialog* ui;
};

} // namespace vx
