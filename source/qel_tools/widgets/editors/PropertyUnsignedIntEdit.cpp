/*
 * Edits an unsigned number through a signed int edit: a change in the widget is cast to unsigned
 * and handed to setValue. The range is taken from the description's limits before
 * finishConstruction ends the set-up.
 */
#include "qel_tools/widgets/editors/PropertyUnsignedIntEdit.h"

#include "qel_tools/property/PropertyDescription.h"

namespace vx {

PropertyUnsignedIntEdit::PropertyUnsignedIntEdit(QWidget* parent, PropertyDescriptionUnsignedInt* description,
                                                 GProject* project)
    : PropertyNumberEdit(new GIntEdit(parent, false, false), description, project,
                         QStringLiteral("PropertyUnsignedIntEdit"))
{
    QObject::connect(edit(), &GIntEdit::valueChanged, this, [this](int v) { setValue(static_cast<unsigned int>(v)); });
    edit()->setRange(propertySliderRange(description->minimum(), description->maximum(), false, false));
    finishConstruction();
}

} // namespace vx
