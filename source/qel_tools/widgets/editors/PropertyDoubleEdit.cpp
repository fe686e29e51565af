/*
 * Connects a double edit to the selected properties; a value it reports is written to those that
 * differ from it.
 */
#include "qel_tools/widgets/editors/PropertyDoubleEdit.h"

#include "qel_tools/property/PropertyDescription.h"

namespace vx {

PropertyDoubleEdit::PropertyDoubleEdit(QWidget* parent, PropertyDescriptionDouble* description, GProject* project)
    : PropertyNumberEdit(new GDoubleEdit(parent, description->percentageFormat()), description, project,
                         QStringLiteral("PropertyDoubleEdit"))
{
    QObject::connect(edit(), &GDoubleEdit::valueChanged, this, [this] { setValue(edit()->value()); });
    // Nothing is bound yet, so a valueChanged raised here would write to no property.
    edit()->setRange(GSliderRange<double>(description->minimum(), description->maximum()));
    finishConstruction();
}

} // namespace vx
