/*
 * Shows a font family taken from a property, together with an error state. mErrorText holds that
 * state, and setError() derives the red text, the icon and the right margin from it. Each change
 * of the edit text runs doValidate(), which clears the error when validate() accepts the text.
 */
#include "qel_tools/widgets/typed/GFontComboBox.h"

#include "qel_tools/widgets/validation/GPopupIcon.h"
#include "qel_tools/widgets/validation/PropertyBinding.h"

#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QWheelEvent>

namespace vx {

namespace {

// Room on the right of the text for the validation icon.
constexpr int IconMargin = 24;
constexpr int IconSide = 16;

} // namespace

GFontComboBox::GFontComboBox(QFrame* parent)
    : QFontComboBox(parent)
{
    initGFontComboBox();
}

GFontComboBox::GFontComboBox(QWidget* parent)
    : QFontComboBox(parent)
{
    initGFontComboBox();
}

GFontComboBox::GFontComboBox(QGroupBox* parent)
    : QFontComboBox(parent)
{
    initGFontComboBox();
}

void GFontComboBox::initGFontComboBox()
{
    // The slot is virtual, so a subclass's override runs. It may reach mIcon through setError(),
    // so the text must not change before the icon is created on the next line.
    connect(this, &QComboBox::editTextChanged, this, &GFontComboBox::doValidate);
    mIcon = new GPopupIcon(this);
    updateMargins();
}

void GFontComboBox::updateMargins()
{
    QLineEdit* edit = lineEdit();
    if (!edit)
        return;
    const QMargins margins = edit->textMargins();
    // Only the right margin switches, between 0 and the icon's room; a right margin set elsewhere
    // is overwritten.
    edit->setTextMargins(margins.left(), margins.top(), mErrorText.isEmpty() ? 0 : IconMargin, margins.bottom());
}

void GFontComboBox::setError(const QString& error)
{
    mErrorText = error;
    if (lineEdit())
        setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("color:red"));
    mIcon->setError(error);
    updateMargins();
}

void GFontComboBox::indexChanged(int) { }

void GFontComboBox::doValidate(const QString& text)
{
    if (validate(text))
        setError(QString());
}

bool GFontComboBox::validate(const QString&)
{
    return true;
}

void GFontComboBox::setValue(const QString& family)
{
    if (currentFont().family() != family)
        setCurrentFont(QFont(family));
}

void GFontComboBox::connectToProperty(QObject* object, const char* property)
{
    mLink.bind(object, property);
    setValue(mLink.read().toString());
    connectPropertyNotify(object, property, this, "setValue(QString)");
}

void GFontComboBox::wheelEvent(QWheelEvent* event)
{
    // The surrounding scroll area scrolls instead.
    event->ignore();
}

void GFontComboBox::resizeEvent(QResizeEvent* event)
{
    // The base class places the edit field here, so its new geometry can be read only afterwards.
    QFontComboBox::resizeEvent(event);
    updateButtonPositions();
}

void GFontComboBox::updateButtonPositions()
{
    if (QLineEdit* edit = lineEdit()) {
        // The icon is a child of the box and not of the edit, so the edit's rectangle is converted
        // to the box's coordinates.
        const QRect rect(edit->mapTo(this, QPoint(0, 0)), edit->size());
        // QRect::right() is the last pixel inside, hence the + 1. An edit at x 2 with width 150
        // ends at 152, so the icon starts at 132 and leaves 4 pixels free behind it, all within
        // the 24 pixels of margin.
        mIcon->setGeometry(rect.right() + 1 - 20, rect.top() - 1, IconSide, IconSide);
        updateMargins();
    } else {
        // Without an edit field the place is counted from the box's right edge: at width 200 the
        // icon covers 160 to 175.
        mIcon->setGeometry(width() - 40, 6, IconSide, IconSide);
    }
}

} // namespace vx
