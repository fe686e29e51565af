#pragma once

#include "qel_tools/widgets/editors/PropertyEditT.h"

#include <QColor>
#include <QColorDialog>
#include <QPointer>

class QPushButton;

namespace vx {

class PropertyDescriptionColor;

// A button painted in the common colour and named by it; clicking it opens a colour dialog whose
// choices the bound properties follow live.
class PropertyColorEdit : public PropertyEditT<PropertyColor, QColor>
{
public:
    PropertyColorEdit(QWidget* parent, PropertyDescriptionColor* description, GProject* project);
    ~PropertyColorEdit() override;

    QWidget* widget() override;
    QColorDialog* dialog() const { return mDialog; }

    void disableWidget() override;
    void setMultiState() override;
    void displayValue() override;

    // Black text on light colours, white on dark ones.
    void setButtonColor(const QColor& colour);

private:
    void buttonClicked();

    QPointer<QPushButton> mButton;
    QPointer<QColorDialog> mDialog;
};

} // namespace vx
