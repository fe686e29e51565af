/*
 * Compares the field's text with the last text recorded after a key or mouse press, and emits only
 * when the two differ and the field is not empty.
 */
#include "qel_tools/widgets/typed/DoubleSpinBox.h"

#include "qel_tools/widgets/WidgetHelper.h"

#include <QEvent>

DoubleSpinBox::DoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    WidgetHelper::ignoreWheelEvents(this);
    WidgetHelper::ignoreShortcutEvents(this);
}

void DoubleSpinBox::clear()
{
    mLastText = QString();
    QDoubleSpinBox::clear();
}

void DoubleSpinBox::setValue(double value)
{
    // Exact comparison: only the very value shown is left alone.
    if (!text().isEmpty() && this->value() == value)
        return;
    QDoubleSpinBox::setValue(value);
    // Recording the text here keeps the next key or mouse press from taking a value set by code
    // for a user's edit.
    mLastText = text();
}

bool DoubleSpinBox::event(QEvent* event)
{
    const bool result = QDoubleSpinBox::event(event);
    const bool byUser = event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress;
    if (byUser && text() != mLastText) {
        mLastText = text();
        if (!mLastText.isEmpty())
            emit textChanged(mLastText);
    }
    return result;
}
