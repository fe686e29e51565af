#pragma once

#include "qel_tools/core/KeyValueList.h"
#include "qel_tools/widgets/paths/GAbstractFilePathEdit.h"
#include "qel_tools/widgets/validation/GPluggableValidator.h"

namespace vx {

// A file path: typed into a validating field or chosen in the open or save dialog behind the folder
// button. Checks added with addValidator judge every path; only valid ones are taken over. A path set
// is shown as every message names it, and stays the path while the field shows it so.
class GFileNameEdit : public GAbstractFilePathEdit, public GPluggableValidator<QString>
{
    Q_OBJECT

public:
    enum Mode
    {
        Open = 0,
        Save = 1
    };

    explicit GFileNameEdit(QWidget* parent);

    void setMode(Mode mode) { mMode = mode; }
    Mode mode() const { return mMode; }
    void setPlaceholderText(const QString& text);
    GFileName value() const override;
    GLineEdit* lineEdit() const override { return mLineEdit; }

    // Keys "." plus extension, with their descriptions, in the order the dialog offers them.
    const KeyValueList<QString>& fileTypes() const { return mFileTypes; }
    bool addsAllFilesEntry() const { return mAddAllFilesEntry; }
    QString dialogTitle() const { return mDialogTitle; }
    QString defaultDirectory() const { return mDefaultDirectory; }

    // Qt's dialog cannot filter by a two-part extension such as .tar.gz (nor by a key without a dot):
    // such lists are not handed to it, and the first key is appended to a chosen name instead.
    bool useDoubleExtensionWorkaround() const;
    bool hasValidExtension(const QString& fileName) const;

    // The object's property follows the path from now on, and the path follows the property.
    void connectToProperty(QObject* object, const char* property);
    QString connectedProperty() const;

    GValidationStateList validateLineEdit(QWidget* widget, QString text);

signals:
    void fileSelected(vx::GFileName path);

public slots:
    void setValue(const vx::GFileName& path) override;
    void setValue(const QString& path);
    void triggerDialog();
    void cleanPressed();
    void setDialogTitle(const QString& title) override;
    // "*.png" gives the key ".png"; a filter without the star is kept as it is.
    void setFileFilter(const QString& filter, const QString& description, bool allFiles = true);
    // Extensions without their dot; all get the one description.
    void setFileExtensions(const QList<QString>& extensions, const QString& description, bool allFiles = true);
    void setDefaultDirectory(const QString& directory);
    void stringChanged(const QString& text);
    void revalidate();

private:
    QString startFolder() const;
    // The path a text of the field stands for: the path set when it shows that one, else the text typed.
    GFileName pathOf(const QString& text) const;

    GLineEdit* mLineEdit;
    GImageButton* mChooserButton;
    GFileName mPath;
    Binding mBinding;
    QString mDialogTitle;
    KeyValueList<QString> mFileTypes;
    bool mAddAllFilesEntry = true;
    QString mDefaultDirectory;
    Mode mMode = Save;
};

} // namespace vx
