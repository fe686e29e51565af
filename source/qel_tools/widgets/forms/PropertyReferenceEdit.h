#pragma once

#include "qel_tools/property/PropertyPreset.h"
#include "qel_tools/widgets/editors/PropertyEditT.h"

#include <QComboBox>
#include <QPointer>

#include <memory>

class QFrame;

namespace vx {

class PropertyDescriptionPreset;
class PropertyDescriptionReference;
class PropertyPresetCollection;
class PropertyStructEdit;

// A reference to a preset: a combo box of the shared presets of its type followed by
// "(custom settings)", above a form of the preset's members. Shared presets are shown read-only;
// private ones are edited in place, all selected ones at once. Choosing the custom entry gives every
// selected reference to a shared preset a private copy of it, in one undo step.
class PropertyReferenceEdit : public PropertyEditT<PropertyReference, QSharedPointer<PropertyPreset>>
{
public:
    // Throws ErrorDoesNotExist when the project has no preset collection of the target type, and
    // Error without a project.
    PropertyReferenceEdit(QWidget* parent, PropertyDescriptionReference* description, GProject* project);
    ~PropertyReferenceEdit() override;

    QWidget* widget() override;
    // Private presets all count as one value, even different ones: they are edited together.
    bool allValuesIdentical() const override;
    void disableWidget() override;
    void setMultiState() override;
    void displayValue() override;

    // The combo's choice: a shared preset, or the custom entry (the last one).
    void valueChanged(int index);

    QComboBox* presetCombo() const { return mPresetCombo; }
    PropertyStructEdit* presetStructEdit() const { return mPresetStructEdit.get(); }

private:
    void customizePresets();
    // Shows a combo row without it counting as the user's choice.
    void selectEntry(int index);
    // No combo entry and an unbound member form.
    void showNoEntry(bool enabled);

    QPointer<QFrame> mFrame;
    QPointer<QComboBox> mPresetCombo;
    std::unique_ptr<PropertyStructEdit> mPresetStructEdit;
    const PropertyDescriptionPreset* mTargetType;
    PropertyPresetCollection* mPresetCollection;
};

} // namespace vx
