#include "qel_tools/widgets/paths/GDirectoryEdit.h"

#include "qel_tools/core/KernelPath.h"
#include "qel_tools/core/TerminalText.h"
#include "qel_tools/widgets/GFileDialog.h"
#include "qel_tools/widgets/GImageButton.h"
#include "qel_tools/widgets/WidgetText.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <QDir>
#include <QFileInfo>

namespace vx {

GDirectoryEdit::GDirectoryEdit(QWidget* parent)
    : GAbstractFilePathEdit(parent)
    , mLineEdit(new GLineEdit(this))
    , mChooserButton(createChooserButton(this, "GDirectoryEdit"))
{
    mLineEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    mLineEdit->addValidator(this, &GDirectoryEdit::validateLineEdit);
    connect(mLineEdit, &GLineEdit::stringValueChanged, this, &GDirectoryEdit::stringChanged);
    connect(mChooserButton, &GImageButton::pressed, this, &GDirectoryEdit::triggerDialog);
    buildRow(mLineEdit, mChooserButton);
}

void GDirectoryEdit::setPlaceholderText(const QString& text)
{
    mLineEdit->setPlaceholderText(text);
}

QString GDirectoryEdit::placeholderText() const
{
    return mLineEdit->placeholderText();
}

GFileName GDirectoryEdit::value() const
{
    return GFileName(mLineEdit->text());
}

void GDirectoryEdit::setValue(const GFileName& path)
{
    if (mLineEdit->text() != path) {
        mLineEdit->setText(path);
        emit valueChanged(path);
    }
    mBinding.write(path, false);
}

void GDirectoryEdit::stringChanged(const QString& text)
{
    setValue(GFileName(text));
    emit valueChanged(GFileName(text));
}

void GDirectoryEdit::setError(const QString&) { }

GValidationStateList GDirectoryEdit::validateLineEdit(QWidget*, QString text)
{
    // A field shows a space at a name's end as nothing: a space typed by mistake names another folder.
    // The path is shown as the packing program prints it, a control character escaped; the message is
    // markup, so the path goes in as text.
    if (TerminalText::hidesWhiteSpace(text)) {
        return GValidationStateList::warning(
            QStringLiteral("folder name ends in white space"),
            tr("A folder's name in this path begins or ends with white space: %1").arg(WidgetText::nameInMarkup(text)));
    }
    // A field shows a carriage return or a line feed as a space, and other control characters as
    // nothing: the folder looks like another.
    const QString escaped = TerminalText::line(text);
    if (escaped == text)
        return GValidationStateList();
    return GValidationStateList::warning(QStringLiteral("folder name holds a control character"),
                                         tr("A folder's name in this path holds a character the field cannot "
                                            "show: %1")
                                             .arg(WidgetText::markup(escaped)));
}

void GDirectoryEdit::setDialogTitle(const QString& title)
{
    mDialogTitle = title;
}

void GDirectoryEdit::setDialogFileTypes(const QString& types)
{
    mDialogFileTypes = types;
}

QString GDirectoryEdit::startFolder() const
{
    const QString text = mLineEdit->text();
    if (!text.isEmpty())
        return KernelPath::resolved(KernelPath::absolute(text));
    if (mBinding.isNamed())
        return rememberedFolder(mBinding.propertyName);
    const QString placeholder = placeholderText();
    if (placeholder.isEmpty())
        return QString();
    const QFileInfo folder(placeholder);
    // The dialog takes a name's ".." by text: it is given the folder the kernel finds.
    const QString whole = KernelPath::absolute(placeholder);
    if (folder.exists())
        return KernelPath::resolved(whole);
    if (QFileInfo::exists(KernelPath::folderOf(whole)))
        return KernelPath::resolved(KernelPath::folderOf(whole));
    return QString();
}

void GDirectoryEdit::triggerDialog()
{
    GFileDialog::openExistingDirectory(
        this, mDialogTitle, startFolder(), QFileDialog::ShowDirsOnly, [this](const QString& chosen) {
            if (chosen.isEmpty())
                return;
            if (mBinding.isNamed())
                rememberFolder(mBinding.propertyName, QFileInfo(chosen).absoluteFilePath());
            setValue(GFileName(chosen));
        });
}

void GDirectoryEdit::connectToProperty(QObject* object, const char* property)
{
    bind(mBinding, object, property);
}

QString GDirectoryEdit::connectedProperty() const
{
    return QString::fromUtf8(mBinding.propertyName);
}

} // namespace vx
