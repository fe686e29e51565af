#pragma once

#include "qel_tools/widgets/editors/PropertyEdit.h"

#include <QPointF>
#include <QPointer>

class QDoubleSpinBox;

namespace vx {

class PropertyDescriptionPointF;

// Two spin boxes, x and y, each with its own multi-selection state: editing one coordinate of a
// selection changes that coordinate everywhere and keeps every property's other one.
class PropertyPointFEdit : public PropertyEdit
{
public:
    PropertyPointFEdit(QWidget* parent, PropertyDescriptionPointF* description, GProject* project);
    ~PropertyPointFEdit() override;

    QWidget* widget() override;
    QDoubleSpinBox* xSpinBox() const { return mX; }
    QDoubleSpinBox* ySpinBox() const { return mY; }

    // The coordinates are decided one by one in updateWidget, never for the point as a whole.
    bool allValuesIdentical() const override { return false; }
    void disableWidget() override;
    void setMultiState() override { }
    void displayValue() override { }
    void updateWidget() override;

    void setMultiState(int component);
    void displayValue(int component);

    static double subValue(const QPointF& point, int component);
    static void setSubValue(QPointF& point, int component, double v);

private:
    QDoubleSpinBox* createSpinBox(double min, double max, int decimals);
    QDoubleSpinBox* spinBox(int component) const { return component == 0 ? mX : mY; }
    bool componentIdentical(int component) const;
    void componentChanged(int component, double v);

    QPointer<QWidget> mWidget;
    QDoubleSpinBox* mX;
    QDoubleSpinBox* mY;
    bool mUpdating = false;
};

} // namespace vx
