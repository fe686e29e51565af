/*
 * Widens its minimum size to fit each number passed to setValue(), and leaves the mouse wheel to
 * the parent widget.
 */
#include "qel_tools/widgets/typed/GDoubleSpinBox.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QWheelEvent>

namespace vx {

GDoubleSpinBox::GDoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    // A fixed locale keeps the decimal point a point whatever the system's language is.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    setDecimals(2);
    setRange(-99999999999999.0, 99999999999999.0);
    setSingleStep(0.1);
    setAlignment(Qt::AlignRight);
}

void GDoubleSpinBox::setValue(double value)
{
    QDoubleSpinBox::setValue(value);
    // Measured after the base call, so that the width fits the rounded and clamped text really
    // shown.
    setMinimumSize(getMinimumSize(text()));
}

QSize GDoubleSpinBox::getMinimumSize(QString text) const
{
    // Polishing applies the style's font, which the width below is measured with.
    ensurePolished();
    return QSize(fontMetrics().horizontalAdvance(text) + 35, QDoubleSpinBox::sizeHint().height() + 2);
}

QSize GDoubleSpinBox::sizeHint() const
{
    return getMinimumSize(QStringLiteral("-1000.00"));
}

QSize GDoubleSpinBox::minimumSizeHint() const
{
    return getMinimumSize(QStringLiteral("9.9"));
}

void GDoubleSpinBox::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

} // namespace vx
