/*
 * Gives a spin box an icon inside its field and red text while its value is in error. setError()
 * stores the validity, and updateMargins() turns it into free space at the right of the text. Each
 * resize puts the icon back in place, since it is a plain child widget outside any layout.
 */
#include "qel_tools/widgets/typed/GSpinBox.h"

#include "qel_tools/widgets/validation/GPopupIcon.h"

#include <QFrame>
#include <QLineEdit>
#include <QWheelEvent>

namespace vx {

GSpinBox::GSpinBox(QWidget* parent)
    : QSpinBox(parent)
{
    initBase();
}

GSpinBox::GSpinBox(QFrame* parent)
    : QSpinBox(parent)
{
    initBase();
}

void GSpinBox::initBase()
{
    mValid = true;
    mIcon = new GPopupIcon(this);
    updateMargins();
}

void GSpinBox::updateMargins()
{
    if (QLineEdit* edit = lineEdit()) {
        // The other three margins are read back and set again, so only the right one depends on
        // the validity.
        const QMargins margins = edit->textMargins();
        // Room for the icon while it shows a state.
        edit->setTextMargins(margins.left(), margins.top(), mValid ? 0 : 24, margins.bottom());
    }
}

void GSpinBox::updateButtonPositions()
{
    mIcon->resize(16, 16);
    if (QLineEdit* edit = lineEdit()) {
        // The icon is a child of the spin box, not of the line edit, so the edit's origin is
        // mapped into spin box coordinates. For an edit at x 2 that is 100 wide, the icon starts
        // at 2 + 100 - 20 = 82 and ends at 98, 4 pixels before the edit's right edge. The 24 pixel
        // margin thus leaves 4 more between text and icon.
        const QPoint position = edit->mapTo(this, QPoint(0, 0));
        mIcon->move(position.x() + edit->width() - 20, position.y() - 1);
        updateMargins();
    } else {
        mIcon->move(width() - 40, 6);
    }
}

QSize GSpinBox::sizeHint() const
{
    return QSpinBox::sizeHint() + QSize(0, 2);
}

void GSpinBox::setError(const GValidationStateList& list)
{
    // Set first, because updateMargins() below reads it.
    mValid = list.isValid();
    if (lineEdit())
        setStyleSheet(mValid ? QString() : QStringLiteral("color:red"));
    mIcon->setValidationList(list);
    updateMargins();
}

void GSpinBox::resizeEvent(QResizeEvent* event)
{
    // The base class lays out the line edit here, and the icon position is computed from that new
    // geometry.
    QSpinBox::resizeEvent(event);
    updateButtonPositions();
}

void GSpinBox::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}

} // namespace vx
