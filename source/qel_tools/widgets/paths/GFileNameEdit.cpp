/*
 * Keeps a file path beside the text that shows it, since the two differ once a name needs
 * escaping. Paths set by code or chosen in the dialog go through setValue, which stores the path
 * and then updates the field. Changes the field reports come in through stringChanged, which turns
 * the text back into a path, writes the bound property and emits valueChanged. The dialog's answer
 * arrives in a callback, which completes the name, remembers its folder and only then sets it.
 */
#include "qel_tools/widgets/paths/GFileNameEdit.h"

#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GImageButton.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <QFileInfo>

namespace vx {

GFileNameEdit::GFileNameEdit(QWidget* parent)
    : GAbstractFilePathEdit(parent)
    , mLineEdit(new GLineEdit(this))
    , mChooserButton(createChooserButton(this, "GFileNameEdit"))
{
    mLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mLineEdit->addValidator(this, &GFileNameEdit::validateLineEdit);
    connect(mLineEdit, &GLineEdit::stringValueChanged, this, &GFileNameEdit::stringChanged);
    connect(mChooserButton, &GImageButton::clicked, this, &GFileNameEdit::triggerDialog);
    buildRow(mLineEdit, mChooserButton);
}

void GFileNameEdit::setPlaceholderText(const QString& text)
{
    mLineEdit->setPlaceholderText(text);
}

GFileName GFileNameEdit::value() const
{
    return pathOf(mLineEdit->text());
}

GFileName GFileNameEdit::pathOf(const QString& text) const
{
    // A name with a line feed is shown escaped. While the field holds exactly that text, the
    // stored path with the real line feed is returned; read literally, the escape's characters
    // would name another file.
    return text == TerminalText::shownName(mPath) ? mPath : GFileName(text);
}

void GFileNameEdit::setValue(const GFileName& path)
{
    // The field shows the path as every message names it (a line feed or a right-to-left override in a
    // name escaped); its value stays the path.
    mPath = path;
    const QString shown = TerminalText::shownName(path);
    // The path is stored before the text changes, because stringChanged compares the reported text
    // with it. With the old path still there, the escaped text would be taken for a typed path.
    if (mLineEdit->text() != shown)
        mLineEdit->setText(shown);
    // Written here too, for the case where the shown text stays the same and the field has nothing
    // to report.
    mBinding.write(path, true);
}

void GFileNameEdit::setValue(const QString& path)
{
    setValue(GFileName(path));
}

void GFileNameEdit::cleanPressed()
{
    setValue(GFileName());
}

void GFileNameEdit::stringChanged(const QString& text)
{
    // A text typed is the path typed, and stays as typed.
    mPath = pathOf(text);
    mBinding.write(mPath, true);
    emit valueChanged(mPath);
}

void GFileNameEdit::revalidate()
{
    mLineEdit->revalidate();
}

GValidationStateList GFileNameEdit::validateLineEdit(QWidget* widget, QString text)
{
    // The checks judge the path itself, not its escaped form in the field.
    return runValidation(widget, pathOf(text));
}

void GFileNameEdit::setDialogTitle(const QString& title)
{
    mDialogTitle = title;
}

void GFileNameEdit::setDefaultDirectory(const QString& directory)
{
    mDefaultDirectory = directory;
}

void GFileNameEdit::setFileFilter(const QString& filter, const QString& description, bool allFiles)
{
    mFileTypes = KeyValueList<QString>();
    mFileTypes.append(filter.startsWith(QLatin1Char('*')) ? filter.mid(1) : filter, description);
    mAddAllFilesEntry = allFiles;
}

void GFileNameEdit::setFileExtensions(const QList<QString>& extensions, const QString& description, bool allFiles)
{
    mFileTypes = KeyValueList<QString>();
    for (const QString& extension : extensions)
        mFileTypes.append(QLatin1Char('.') + extension, description);
    mAddAllFilesEntry = allFiles;
}

bool GFileNameEdit::useDoubleExtensionWorkaround() const
{
    for (const QString& key : mFileTypes.keys()) {
        // In ".png" the last dot is at 0. In ".tar.gz" it is at 4 and in "png" it is -1, and one
        // such key is enough to withhold the whole list from the dialog.
        if (key.lastIndexOf(QLatin1Char('.')) != 0)
            return true;
    }
    return false;
}

bool GFileNameEdit::hasValidExtension(const QString& fileName) const
{
    for (const QString& key : mFileTypes.keys()) {
        // Case counts: "a.PNG" does not end with ".png".
        if (fileName.endsWith(key, Qt::CaseSensitive))
            return true;
    }
    return false;
}

QString GFileNameEdit::startFolder() const
{
    QString candidate;
    const QString text = value();
    if (!text.isEmpty()) {
        // A bundle is a folder itself: the dialog starts beside it, not inside.
        const QString whole = KernelPath::absolute(text);
        candidate = KernelPath::resolved(text.endsWith(QLatin1String(".app")) ? KernelPath::folderOf(whole) : whole);
    } else if (mBinding.isNamed()) {
        candidate = rememberedFolder(mBinding.propertyName);
    }
    // A path that does not exist yet, such as the name of a file still to be saved, leads to the
    // default directory.
    if (candidate.isEmpty() || !QFileInfo::exists(candidate))
        return mDefaultDirectory;
    return candidate;
}

void GFileNameEdit::triggerDialog()
{
    const bool workaround = useDoubleExtensionWorkaround();
    const KeyValueList<QString> types = workaround ? KeyValueList<QString>() : mFileTypes;
    GFileDialog::NameAnswered chosen = [this, workaround](QString name) {
        if (name.isEmpty())
            return;
        // The flag is set only when the list holds a key, so first() had one when the dialog
        // opened. With ".tar.gz" as first key, "data" becomes "data.tar.gz", in open mode as well
        // as in save mode.
        if (workaround && !hasValidExtension(name))
            name += mFileTypes.keys().first();
        if (mBinding.isNamed())
            rememberFolder(mBinding.propertyName, QFileInfo(name).absolutePath());
        // Set before the signal, so that a receiver asking for value() gets the chosen path.
        setValue(GFileName(name));
        emit fileSelected(GFileName(name));
    };
    if (mMode == Save)
        GFileDialog::openSaveFileName(this, mDialogTitle, startFolder(), types, mAddAllFilesEntry, true, false,
                                      std::move(chosen));
    else
        GFileDialog::openOpenFileName(this, mDialogTitle, startFolder(), types, mAddAllFilesEntry, true,
                                      std::move(chosen));
}

void GFileNameEdit::connectToProperty(QObject* object, const char* property)
{
    bind(mBinding, object, property);
}

QString GFileNameEdit::connectedProperty() const
{
    return QString::fromUtf8(mBinding.propertyName);
}

} // namespace vx
