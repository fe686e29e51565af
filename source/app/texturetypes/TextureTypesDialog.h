#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class Ui_TextureTypesDialog;

namespace vx {

class Project;

// "Configure texture types": one row per original texture type of the project, with the output type
// its textures are packed as, chosen from the known types or typed. A configuration that puts two
// textures of one material on the same output type is refused: its conflicts show in red and OK stays
// disabled until none remains. Accepting writes each changed row as its own undo step.
class TextureTypesDialog : public QDialog
{
    Q_OBJECT
public:
    TextureTypesDialog(QWidget* parent, const QSharedPointer<Project>& project);
    ~TextureTypesDialog() override;

    // Builds the rows from the project's mappings and opens the dialog modal to its window; when it is
    // accepted, the chosen output types are written into the project.
    void openDialog();

    void checkCurrentConfig();
    // Original type name to the current text of its row.
    QHash<QString, QString> comboboxTypes() const;
    // The conflicts of a proposed mapping: per material of the loaded models, each original type
    // that lands on an output type another of its types already took; each names the material and the
    // types as every message shows a name.
    QStringList mappingConflicts(const QHash<QString, QString>& types) const;
    void updateMappingInProject();

private:
    void buildRows();

    Ui_TextureTypesDialog* mUi;
    QSharedPointer<Project> mProject;
    QList<QString> mOriginalTypes;
    QList<QComboBox*> mComboBoxes;
};

} // namespace vx
