#pragma once

#include "qel_tools/widgets/paths/GAbstractFilePathEdit.h"
#include "qel_tools/widgets/validation/GValidationStateList.h"

namespace vx {

// A folder path: typed into a field or chosen in the folder dialog behind the folder button. The
// placeholder text doubles as the folder the dialog starts in when nothing else names one.
class GDirectoryEdit : public GAbstractFilePathEdit
{
    Q_OBJECT

public:
    explicit GDirectoryEdit(QWidget* parent);

    void setPlaceholderText(const QString& text);
    QString placeholderText() const;
    GFileName value() const override;
    GLineEdit* lineEdit() const override { return mLineEdit; }
    QString dialogTitle() const { return mDialogTitle; }
    QString dialogFileTypes() const { return mDialogFileTypes; }

    void connectToProperty(QObject* object, const char* property);
    QString connectedProperty() const;

public slots:
    // Announces a new path itself, besides the announcement the field makes for it.
    void setValue(const vx::GFileName& path) override;
    void setError(const QString& message);
    void triggerDialog();
    void setDialogTitle(const QString& title) override;
    void setDialogFileTypes(const QString& types);
    void stringChanged(const QString& text);

private:
    QString startFolder() const;
    // Marks a path that holds a name beginning or ending with white space.
    GValidationStateList validateLineEdit(QWidget* widget, QString text);

    GLineEdit* mLineEdit;
    GImageButton* mChooserButton;
    Binding mBinding;
    QString mDialogTitle;
    QString mDialogFileTypes;
};

} // namespace vx
