/*
 * Lets a spin box stand empty and tells user edits from changes made by code, by comparing the
 * text with mLastText after key and mouse presses.
 */
#include "qel_tools/widgets/typed/SpinBox.h"

#include "qel_tools/widgets/WidgetHelper.h"

#include <QEvent>

SpinBox::SpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    WidgetHelper::ignoreWheelEvents(this);
    WidgetHelper::ignoreShortcutEvents(this);
}

void SpinBox::clear()
{
    mLastText = QString();
    QSpinBox::clear();
}

void SpinBox::setValue(int value)
{
    // After clear() the old value is still held, so an equal number must go through to become
    // visible again.
    if (!text().isEmpty() && this->value() == value)
        return;
    QSpinBox::setValue(value);
    // Remembered so that the next key press does not report this text as typed.
    mLastText = text();
}

bool SpinBox::event(QEvent* event)
{
    // Handled first, so that text() below already contains the key's effect.
    const bool result = QSpinBox::event(event);
    const bool byUser = event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress;
    if (byUser && text() != mLastText) {
        mLastText = text();
        if (!mLastText.isEmpty())
            emit textChanged(mLastText);
    }
    return result;
}
