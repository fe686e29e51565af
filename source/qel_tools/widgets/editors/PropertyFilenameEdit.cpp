/*
 * Edits file or folder paths through a path edit whose announcements all arrive in valueChanged,
 * whether the user or the editor caused them. mRefreshing and mShowsMultipleValues sort out the
 * editor's own; the rest are made absolute and written. The refresh that follows a write ends in
 * displayValue, which leaves the text alone while the user is still typing it.
 */
#include "qel_tools/widgets/editors/PropertyFilenameEdit.h"

#include "qel_tools/property/GProject.h"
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
    // Once the user is done typing, the field shows the absolute path the properties hold.
    connect(mPathEdit->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        // value() needs a bound property, and with differing values the first path would pass for
        // a common one.
        if (!properties().isEmpty() && allValuesIdentical())
            show(value(), QString(), true);
    });
    setToolTip();
    disableWidget();
}

PropertyFilenameEdit::~PropertyFilenameEdit()
{
    // A field losing its focus as it goes would otherwise ask this half-destroyed editor to show a value.
    if (mPathEdit)
        disconnect(mPathEdit->lineEdit(), nullptr, this, nullptr);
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
    // The user's own path ends the multiple-values state at once, so emptying the field again
    // before the next refresh counts as an edit.
    mShowsMultipleValues = false;
    // Each entry is resolved against its property's own project, so one relative path can give
    // different absolute ones; hence setValues instead of setValue.
    QList<GFileName> values;
    for (Property* property : properties())
        values.append(GFileName(GProject::absoluteEntry(property->project(), path)));
    setValues(values);
}

bool PropertyFilenameEdit::isBeingTyped(const GFileName& path) const
{
    if (!mPathEdit || !mPathEdit->lineEdit()->hasFocus() || properties().isEmpty())
        return false;
    // A value changed elsewhere, by an undo for example, does not match the typed text and is
    // therefore shown even while the field has the focus.
    return GProject::absoluteEntry(properties().constFirst()->project(), mPathEdit->lineEdit()->text()) == path;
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
    // Rewritten while the user types, "~/x" would become a folder named "~" below the base folder.
    if (isBeingTyped(value())) {
        mPathEdit->lineEdit()->setPlaceholderText(QString());
        mPathEdit->setEnabled(true);
        return;
    }
    show(value(), QString(), true);
}

void PropertyFilenameEdit::show(const GFileName& path, const QString& placeholder, bool enabled)
{
    if (!mPathEdit)
        return;
    // Restoring the former flag instead of false keeps an outer show protected if calls nest.
    const bool wasRefreshing = mRefreshing;
    mRefreshing = true;
    mPathEdit->setValue(path);
    mRefreshing = wasRefreshing;
    mPathEdit->lineEdit()->setPlaceholderText(placeholder);
    mPathEdit->setEnabled(enabled);
}

} // namespace vx
