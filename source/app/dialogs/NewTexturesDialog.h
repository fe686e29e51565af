#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class Ui_NewTexturesDialog;

namespace vx {

class Material;
class TextureTypeList;

// Asks which texture type each of a set of image files is to serve as, and for which material. Each
// file gets a row with a type drop-down pre-set from its name; rows left at "- ignore -" are not used,
// and "Ok" stays disabled while two files share a type. The dialog changes nothing itself: the caller
// reads the choice after acceptance.
class NewTexturesDialog : public QDialog
{
public:
    static constexpr int kMaxFiles = 20;

    NewTexturesDialog(QWidget* parent, const QList<QString>& files, const TextureTypeList* types,
                      const QList<Material*>& materials);
    ~NewTexturesDialog() override;

    void initDialog(const QList<QString>& files, const QList<QString>& typeNames, const QList<QString>& materialNames);
    // Colours conflicting drop-downs, shows their messages and enables "Ok" when there are none.
    bool validate();
    void setComboBoxError(QComboBox* comboBox, bool error);

    // The shown files whose drop-down is not at "- ignore -", in their order, and their chosen types.
    QStringList mappedTextureFiles() const;
    QStringList textureTypes() const;
    // Null when the material choice lies outside the material list.
    Material* selectedMaterial() const;

private:
    QString ignoreText() const;

    Ui_NewTexturesDialog* ui;
    QHash<QString, QComboBox*> mComboBoxes;
    QList<QString> mFiles;
    QList<Material*> mMaterials;
};

} // namespace vx
