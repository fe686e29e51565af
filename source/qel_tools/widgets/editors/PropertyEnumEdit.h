#pragma once

#include "qel_tools/property/PropertyEnum.h"
#include "qel_tools/widgets/editors/PropertyEditT.h"

#include <QPointer>
#include <QStringList>

class QComboBox;

namespace vx {

// A combo box of the description's elements by display name, in the description's order. The wheel
// never changes it, so scrolling a side bar over it leaves the choice alone.
class PropertyEnumEdit : public PropertyEditT<PropertyEnum, PropertyEnumElement>
{
public:
    PropertyEnumEdit(QWidget* parent, PropertyDescriptionEnum* description, GProject* project);
    ~PropertyEnumEdit() override;

    QWidget* widget() override;
    void disableWidget() override;
    void setMultiState() override;
    void displayValue() override;

private:
    void valueChanged(int index);

    QPointer<QComboBox> mComboBox;
    // Parallel to the combo box rows for the editor's whole life.
    QList<PropertyEnumElement> mElements;
    QStringList mElementNames;
};

} // namespace vx
