#pragma once

#include "qel_tools/widgets/editors/PropertyEditT.h"

#include <QPointer>

class QLineEdit;

namespace vx {

class PropertyDescriptionString;

// A line edit; every keystroke is a change, and consecutive ones of a property merge into one step.
class PropertyStringEdit : public PropertyEditT<PropertyString, QString>
{
public:
    PropertyStringEdit(QWidget* parent, PropertyDescriptionString* description, GProject* project);
    ~PropertyStringEdit() override;

    QWidget* widget() override;
    void disableWidget() override;
    void setMultiState() override;
    // An equal text is left alone, so the cursor and selection survive the refresh after a keystroke.
    void displayValue() override;

private:
    QPointer<QLineEdit> mLineEdit;
};

} // namespace vx
