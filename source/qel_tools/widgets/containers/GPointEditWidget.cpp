#include "qel_tools/widgets/containers/GPointEditWidget.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// Configured like the kit's decimal spin box; to be replaced by that class once it is in the kit.
QDoubleSpinBox* makeCoordinateBox(QWidget* parent)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(2);
    box->setRange(-99999999999999.0, 99999999999999.0);
    box->setSingleStep(0.1);
    box->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    return box;
}

QLabel* makeLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    return label;
}

} // namespace

GPointEditWidget::GPointEditWidget(QWidget* parent)
    : QWidget(parent)
    , mY(makeCoordinateBox(this))
    , mX(makeCoordinateBox(this))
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

void GPointEditWidget::setPointF(QPointF point)
{
    mX->setValue(point.x());
    mY->setValue(point.y());
}

void GPointEditWidget::coordinateChanged()
{
    emit pointChanged(pointF());
}
