/*
 * Edits a point through two spin boxes, which hold the only copy of its coordinates. A change in
 * either box, typed or set by code, emits pointChanged with the values of both.
 */
#include "qel_tools/widgets/containers/GPointEditWidget.h"

#include "qel_tools/widgets/typed/GDoubleSpinBox.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vx {

namespace {

QLabel* makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    return label;
}

} // namespace

GPointEditWidget::GPointEditWidget(QWidget* parent)
    : QWidget(parent)
    , mY(new GDoubleSpinBox(this))
    , mX(new GDoubleSpinBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeLabel(QStringLiteral("x:"), this));
    layout->addWidget(mX);
    layout->addWidget(makeLabel(QStringLiteral("y:"), this));
    layout->addWidget(mY);
    connect(mX, &QDoubleSpinBox::valueChanged, this, &GPointEditWidget::coordinateChanged);
    connect(mY, &QDoubleSpinBox::valueChanged, this, &GPointEditWidget::coordinateChanged);
}

QPointF GPointEditWidget::pointF() const
{
    return QPointF(mX->value(), mY->value());
}

// The boxes change one after the other, so moving from (1, 2) to (3, 4) emits (3, 2) and then (3,
// 4). A coordinate that stays the same emits nothing.
void GPointEditWidget::setPointF(QPointF point)
{
    mX->setValue(point.x());
    mY->setValue(point.y());
}

void GPointEditWidget::coordinateChanged()
{
    emit pointChanged(pointF());
}

} // namespace vx
