#pragma once

#include <QDialog>

#include <functional>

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

    // Opens the chooser, which runs no loop of its own; a file chosen is written into the texture's
    // mapping. `answered` gets whether a file was chosen and written: false when the chooser was
    // cancelled, or at once when the texture has no mapping to choose for. The answer comes later than the
    // question: `stillApplies`, when given, is asked first whether the texture is still there to take it
    // (and says so when not); false drops the answer.
    void execDialog(Texture* texture, std::function<void(bool)> answered = {}, std::function<bool()> stillApplies = {});

private:
    Ui_ConfigureTextureDialog* ui;
};

} // namespace vx
