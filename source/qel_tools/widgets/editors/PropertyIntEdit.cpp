/*
 * Connects an integer edit to the selected properties, with percentage and power-of-two modes
 * taken from the description.
 */
#include "qel_tools/widgets/editors/PropertyIntEdit.h"

#include "qel_tools/property/PropertyDescription.h"

namespace vx {

PropertyIntEdit::PropertyIntEdit(QWidget* parent, PropertyDescriptionInt* description, GProject* project)
    : PropertyNumberEdit(new GIntEdit(parent, description->percentageFormat(), description->potOnly()), description,
                         project, QStringLiteral("PropertyIntEdit"))
{
    QObject::connect(edit(), &GIntEdit::valueChanged, this, [this] { setValue(edit()->value()); });
    // Without either mode, bounds 0 and 255 give a linear slider, while 0 and 256 already give the
    // fine-then-coarse one.
    edit()->setRange(propertySliderRange(description->minimum(), description->maximum(),
                                         description->percentageFormat(), description->potOnly()));
    finishConstruction();
}

} // namespace vx
