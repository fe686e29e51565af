#include "qel_tools/widgets/editors/PropertyFilenameEdit.h"

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/paths/GDirectoryEdit.h"
#include "qel_tools/widgets/paths/GFileNameEdit.h"
#include "qel_tools/widgets/validation/GLineEdit.h"

#include <QCoreApplication>

namespace vx {

PropertyFilenameEdit::PropertyFilenameEdit(QWidget* parent, PropertyDescriptionFilename* description, GProject* project)
    : PropertyEditT(description, project)
{
    if (description->isDirectory())
        mPathEdit = new GDirectoryEdit(parent);
    else
        mPathEdit = new GFileNameEdit(parent);
    // Application shortcuts keep working while the field has the focus.
    WidgetHelper::ignoreShortcutEvents(mPathEdit);
    WidgetHelper::ignoreShortcutEvents(mPathEdit->lineEdit());
    mPathEdit->setObjectName(QStringLiteral("PropertyFilenameEdit(%1)").arg(description->propertyName()));
    mPathEdit->setDialogTitle(
        QCoreApplication::translate("PropertyFilenameEdit", "Select %1").arg(description->displayName()));
    connect(mPathEdit, &GAbstractFilePathEdit::valueChanged, this, &PropertyFilenameEdit::valueChanged);
    setToolTip();
    disableWidget();
}

PropertyFilenameEdit::~PropertyFilenameEdit()
{
    delete mPathEdit;
}

QWidget* PropertyFilenameEdit::widget()
{
    return mPathEdit;
}

void PropertyFilenameEdit::valueChanged(const GFileName& path)
{
    if (mRefreshing || (mShowsMultipleValues && path.isEmpty()))
        return;
    mShowsMultipleValues = false;
    setValue(path);
}

void PropertyFilenameEdit::disableWidget()
{
    mShowsMultipleValues = false;
    show(GFileName(), QString(), false);
}

void PropertyFilenameEdit::setMultiState()
{
    mShowsMultipleValues = true;
    show(GFileName(), multipleValuesText(), true);
}

void PropertyFilenameEdit::displayValue()
{
    mShowsMultipleValues = false;
    show(value(), QString(), true);
}

void PropertyFilenameEdit::show(const GFileName& path, const QString& placeholder, bool enabled)
{
    if (!mPathEdit)
        return;
    const bool wasRefreshing = mRefreshing;
    mRefreshing = true;
    mPathEdit->setValue(path);
    mRefreshing = wasRefreshing;
    mPathEdit->lineEdit()->setPlaceholderText(placeholder);
    mPathEdit->setEnabled(enabled);
}

} // namespace vx
