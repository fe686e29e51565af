/*
 * Binds a combo box and a member form to one or more preset references. A choice in the combo
 * arrives in valueChanged, which either assigns a shared preset of the collection or has
 * customizePresets give out private copies. In the other direction displayValue and showNoEntry
 * bring both widgets in line with the bound references. They move the combo through selectEntry,
 * which keeps it silent, so that showing a value is not taken for a choice.
 */
#include "qel_tools/widgets/forms/PropertyReferenceEdit.h"

#include "qel_tools/property/ClonePropertyVisitor.h"
#include "qel_tools/property/GProject.h"
#include "qel_tools/property/PropertyDescription.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/forms/PropertyStructEdit.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vx {

namespace {

// Runs in the initialiser list, before the frame exists, so a throw from here leaves no frame
// behind with the parent.
PropertyPresetCollection* collectionOf(PropertyDescriptionReference* description, GProject* project)
{
    if (!project)
        throw Error(QCoreApplication::translate("PropertyReferenceEdit", "a preset reference editor needs a project"));
    const PropertyDescriptionPreset* target = description->targetType();
    return project->presetCollectionByName(target ? target->typeName() : QString());
}

QString customizeText()
{
    return QCoreApplication::translate("PropertyReferenceEdit", "customize preset");
}

} // namespace

PropertyReferenceEdit::PropertyReferenceEdit(QWidget* parent, PropertyDescriptionReference* description,
                                             GProject* project)
    : PropertyEditT(description, project)
    , mTargetType(description->targetType())
    , mPresetCollection(collectionOf(description, project))
{
    mFrame = new QFrame(parent);
    auto* layout = new QVBoxLayout(mFrame);
    layout->setContentsMargins(0, 0, 0, 0);

    mPresetCombo = new QComboBox(mFrame);
    mPresetCombo->addItems(mPresetCollection->presetNames());
    mPresetCombo->addItem(QCoreApplication::translate("PropertyReferenceEdit", "(custom settings)"));
    // Scrolling a form must not change the choice.
    WidgetHelper::ignoreWheelEvents(mPresetCombo);
    // Adding the first item moves an empty combo to row 0, so connecting before the fill would
    // report that as a choice.
    connect(mPresetCombo, &QComboBox::currentIndexChanged, this, &PropertyReferenceEdit::valueChanged);
    mPresetCombo->setObjectName(QStringLiteral("PropertyReferenceEdit(%1)").arg(description->propertyName()));

    mPresetStructEdit = std::make_unique<PropertyStructEdit>(
        mFrame, mTargetType ? mTargetType->orderedProperties() : QList<PropertyDescription*>(), project);

    layout->addWidget(mPresetCombo);
    layout->addWidget(mPresetStructEdit->widget());
    setToolTip();
    disableWidget();
}

PropertyReferenceEdit::~PropertyReferenceEdit()
{
    delete mPresetCombo.data();
    mPresetStructEdit.reset();
    delete mFrame.data();
}

QWidget* PropertyReferenceEdit::widget()
{
    return mFrame;
}

// Comparing with the first is enough: a private first needs private others, a shared first needs
// the very same preset throughout. Shared A with shared A gives true, private P with private Q
// true, shared A with private P false. With fewer than two references the loop does not run and
// the answer is true.
bool PropertyReferenceEdit::allValuesIdentical() const
{
    const QList<Property*> bound = properties();
    for (int i = 1; i < bound.size(); ++i) {
        const QSharedPointer<PropertyPreset> first = typed(bound.first())->value();
        const QSharedPointer<PropertyPreset> other = typed(bound.at(i))->value();
        if (first != other && (first->isSharedGroup() || other->isSharedGroup()))
            return false;
    }
    return true;
}

void PropertyReferenceEdit::selectEntry(int index)
{
    const QSignalBlocker quiet(mPresetCombo.data());
    mPresetCombo->setCurrentIndex(index);
}

void PropertyReferenceEdit::showNoEntry(bool enabled)
{
    if (!mPresetCombo)
        return;
    selectEntry(-1);
    mPresetCombo->setEnabled(enabled);
    mPresetStructEdit->setProperties({});
}

void PropertyReferenceEdit::disableWidget()
{
    showNoEntry(false);
}

// The combo stays open for one choice over the whole selection.
void PropertyReferenceEdit::setMultiState()
{
    showNoEntry(true);
}

void PropertyReferenceEdit::displayValue()
{
    if (!mPresetCombo)
        return;
    mPresetCombo->setEnabled(true);
    const QSharedPointer<PropertyPreset> preset = value();
    QWidget* form = mPresetStructEdit->widget();
    if (!preset->isSharedGroup()) {
        selectEntry(mPresetCombo->count() - 1);
        QList<PropertyStruct*> data;
        // Since differing private presets count as one value, the form takes the data of each
        // bound reference, not just that of value().
        for (Property* bound : properties())
            data.append(typed(bound)->value()->data());
        mPresetStructEdit->setProperties(data);
        if (form)
            form->setEnabled(true);
        return;
    }
    // A name the collection lost, or one added after the combo was filled, has no entry to show.
    int row = int(mPresetCollection->presetNames().indexOf(preset->name()->value()));
    // With 3 presets at filling, the custom entry is row 3; a preset added later at position 3
    // would otherwise be shown as custom settings.
    if (row >= mPresetCombo->count() - 1)
        row = -1;
    selectEntry(row);
    mPresetStructEdit->setProperty(preset->data());
    if (form)
        form->setEnabled(false);
}

void PropertyReferenceEdit::valueChanged(int index)
{
    if (index < 0 || !mPresetCombo)
        return;
    // With 3 presets, rows 0 to 2 are positions in the collection and row 3 is the custom entry.
    if (index == mPresetCombo->count() - 1) {
        customizePresets();
        return;
    }
    // The entries were read once; a collection that shrank since has no preset at that position.
    if (index >= mPresetCollection->count())
        return;
    const QSharedPointer<PropertyPreset> preset = mPresetCollection->sharedAt(index);
    if (preset)
        setValue(preset);
}

// References that are already private keep their preset, and if none is shared no undo step is
// made.
void PropertyReferenceEdit::customizePresets()
{
    QList<PropertyReference*> shared;
    QList<const Observable*> observables;
    for (Property* bound : properties()) {
        auto* reference = static_cast<PropertyReference*>(bound);
        observables.append(reference);
        if (reference->value()->isSharedGroup())
            shared.append(reference);
    }
    if (shared.isEmpty())
        return;
    GUndoStack* stack = project()->undoStack();
    stack->beginMacroAndDeferAnnouncements(customizeText(), observables);
    try {
        for (PropertyReference* reference : std::as_const(shared)) {
            // Each reference gets a clone of its own, even where several pointed to one shared
            // preset, so they can differ later.
            QSharedPointer<PropertyPreset> copy(
                static_cast<PropertyPreset*>(ClonePropertyVisitor::clone(reference->value().data())));
            // Without a name the copy belongs to this reference alone.
            copy->name()->setValue(QString(), QString());
            reference->setValue(copy, customizeText());
        }
    } catch (...) {
        // The macro has to be closed on the failing path too, or later steps would land in it.
        stack->endMacroAndExecuteAnnouncements();
        throw;
    }
    stack->endMacroAndExecuteAnnouncements();
}

} // namespace vx
