#pragma once

#include "qel_tools/widgets/editors/PropertyEditT.h"

#include <QPointer>

class QLabel;

namespace vx {

class PropertyDescriptionVector3D;

// A read-only label showing the common vector as "(x, y, z)".
class PropertyVector3DEdit : public PropertyEditT<PropertyVector3D, QVector3D>
{
public:
    PropertyVector3DEdit(QWidget* parent, PropertyDescriptionVector3D* description, GProject* project);
    ~PropertyVector3DEdit() override;

    QWidget* widget() override;
    void disableWidget() override;
    void setMultiState() override;
    void displayValue() override;

private:
    QPointer<QLabel> mLabel;
};

} // namespace vx
