/*
 * Builds one grid row for each description it has an editor for, then binds those rows to a struct
 * by name, so the same form can be moved from one struct to another. Editors follow their
 * properties themselves; the folder line has none, so the form observes that property and copies
 * its path into the line. The bound struct must stay alive until another, or null, is bound or the
 * form is destroyed, because the folder is held by a bare pointer.
 */
#include "app/sidebars/OutputSettingsForm.h"

#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/property/PropertyLeaves.h"
#include "qel_tools/property/PropertyStruct.h"
#include "qel_tools/widgets/editors/PropertyBoolEdit.h"
#include "qel_tools/widgets/editors/PropertyEnumEdit.h"
#include "qel_tools/widgets/editors/PropertyIntEdit.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

OutputSettingsForm::OutputSettingsForm(QWidget* parent, const QList<PropertyDescription*>& descriptions,
                                       GProject* project)
    : mWidget(new QWidget(parent))
{
    auto* grid = new QGridLayout(mWidget);
    grid->setVerticalSpacing(3);
    grid->setColumnStretch(1, 100);
    for (PropertyDescription* description : descriptions) {
        auto row = std::make_shared<Row>();
        // A null description gets an empty name, fails each cast below and is skipped before
        // anything reads it.
        row->name = description ? description->propertyName() : QString();
        if (auto* d = dynamic_cast<PropertyDescriptionEnum*>(description))
            row->edit = std::make_unique<PropertyEnumEdit>(mWidget, d, project);
        else if (auto* d = dynamic_cast<PropertyDescriptionInt*>(description))
            row->edit = std::make_unique<PropertyIntEdit>(mWidget, d, project);
        else if (auto* d = dynamic_cast<PropertyDescriptionBool*>(description))
            row->edit = std::make_unique<PropertyBoolEdit>(mWidget, d, project);
        else if (dynamic_cast<PropertyDescriptionFilename*>(description) && !mFolderLine) {
            mFolderLine = new QLineEdit(mWidget);
            mFolderLine->setObjectName(QStringLiteral("OutputFolder(%1)").arg(row->name));
            mFolderLine->setReadOnly(true);
            mFolderLine->setEnabled(false);
            mFolderLine->setToolTip(description->description());
            mFolderName = row->name;
            row->editorWidget = mFolderLine;
        } else {
            // Also reached by a second folder description, since the form keeps a single folder
            // line.
            continue;
        }
        if (row->edit)
            row->editorWidget = row->edit->widget();
        row->label = new QLabel(description->displayName(), mWidget);
        const int at = int(mRows.size());
        grid->addWidget(row->label, at, 0);
        grid->addWidget(row->editorWidget, at, 1);
        mRows.append(row);
    }
}

OutputSettingsForm::~OutputSettingsForm()
{
    if (mFolder)
        mFolder->unregister(this);
}

void OutputSettingsForm::setProperty(PropertyStruct* object)
{
    for (const std::shared_ptr<Row>& row : std::as_const(mRows)) {
        // An empty list unbinds the editor.
        if (row->edit)
            row->edit->setProperties(object ? QList<Property*>{object->property(row->name)} : QList<Property*>{});
    }
    if (mFolder)
        mFolder->unregister(this);
    // The old folder was let go just above, so the form is registered with one folder at most, and
    // its later changes no longer reach this line.
    mFolder = (object && mFolderLine) ? object->property<PropertyFilename>(mFolderName) : nullptr;
    if (mFolder)
        mFolder->registerObserver(this);
    showFolder();
}

void OutputSettingsForm::setSubWidgetVisible(const QString& name, bool visible)
{
    for (const std::shared_ptr<Row>& row : std::as_const(mRows)) {
        if (row->name == name) {
            row->editorWidget->setVisible(visible);
            row->label->setVisible(visible);
            return;
        }
    }
}

void OutputSettingsForm::observedObjectChanged(const Observable*)
{
    showFolder();
}

void OutputSettingsForm::showFolder()
{
    // Null when no description was a folder, and again once the widget has been destroyed.
    if (!mFolderLine)
        return;
    mFolderLine->setEnabled(mFolder != nullptr);
    mFolderLine->setText(mFolder ? mFolder->value().path() : QString());
}
