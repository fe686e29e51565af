/*
 * Lays out a slider and a line edit and turns their signals, the keys and the loss of focus into
 * calls of virtual functions that a subclass fills in. Slider moves made by the program go through
 * setSliderPos, which notes the position so that sliderValueChanged can drop the signal it causes;
 * other moves reach sliderMoved. Typing and focus changes also refresh the style of the line edit.
 */
#include "qel_tools/widgets/numbers/GNumberEdit.h"

#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/numbers/GSliderRange.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QSlider>
#include <QValidator>

namespace vx {

GNumberEdit::GNumberEdit(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    mSlider = new QSlider(Qt::Horizontal, this);
    mLineEdit = new QLineEdit(this);
    layout->addWidget(mSlider, 0);
    layout->addWidget(mLineEdit, 0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);

    // Focus given to the whole widget goes to the slider, so the line edit keeps its plain look
    // until it is entered itself.
    setFocusProxy(mSlider);
    mLineEdit->setFixedWidth(50);
    mLineEdit->installEventFilter(this);
    mSlider->setMinimumWidth(120);
    setSliderResolution(GSliderRange<int>().sliderResolution());
    WidgetHelper::ignoreWheelEvents(mSlider);
    mLastSliderPosition = -1;

    connect(mLineEdit, &QLineEdit::textEdited, this, &GNumberEdit::textEdited);
    connect(mLineEdit, &QLineEdit::textEdited, this, &GNumberEdit::updateLineEditStyle);
    connect(mSlider, &QSlider::valueChanged, this, &GNumberEdit::sliderValueChanged);
    connect(this, &QObject::objectNameChanged, this, &GNumberEdit::updateInnerWidgetName);
    mSlider->setObjectName(QStringLiteral("GNumberEdit.slider"));
    mLineEdit->setObjectName(QStringLiteral("GNumberEdit.lineedit"));

    createShortcut(QKeySequence(Qt::Key_Escape), &GNumberEdit::removeFocusFromLineEdit);
    createShortcut(QKeySequence(Qt::Key_Return), &GNumberEdit::removeFocusFromLineEdit);
    createShortcut(QKeySequence(Qt::Key_Enter | Qt::KeypadModifier), &GNumberEdit::removeFocusFromLineEdit);
    // These pointers name virtual functions, so a key runs the subclass's step.
    createShortcut(QKeySequence(Qt::Key_Up), &GNumberEdit::incrementValue);
    createShortcut(QKeySequence(Qt::Key_Down), &GNumberEdit::decrementValue);
    createShortcut(QKeySequence(Qt::Key_PageUp), &GNumberEdit::incrementValueLargeStep);
    createShortcut(QKeySequence(Qt::Key_PageDown), &GNumberEdit::decrementValueLargeStep);

    updateLineEditStyle();
}

GNumberEdit::~GNumberEdit()
{
    // The subclass part is gone by now, so no focus event may reach the pure virtual
    // lineEditFocusLost.
    mLineEdit->removeEventFilter(this);
    // A validator the subclass left installed belongs to this edit.
    delete mLineEdit->validator();
}

void GNumberEdit::setSliderResolution(int resolution)
{
    mSlider->setMinimum(0);
    // One position for each table entry: a resolution of 10000 gives 0 to 9999, with steps of 100
    // and 1000.
    mSlider->setMaximum(resolution - 1);
    mSlider->setSingleStep(resolution / 100);
    mSlider->setPageStep(resolution / 10);
}

void GNumberEdit::setSliderPos(int position)
{
    // Noted first, because setValue emits valueChanged before it returns; the other way round the
    // move would pass for the user's.
    mLastSliderPosition = position;
    mSlider->setValue(position);
}

void GNumberEdit::clear()
{
    mLineEdit->clear();
}

void GNumberEdit::updateLineEditStyle()
{
    if (!mLineEdit->hasFocus())
        mLineEdit->setStyleSheet(QStringLiteral("border:none; margin:1px; background:rgba(0,0,0,0)"));
    else if (mLineEdit->hasAcceptableInput())
        mLineEdit->setStyleSheet(QStringLiteral("border:1px solid palette(shadow); background:palette(base)"));
    else
        mLineEdit->setStyleSheet(QStringLiteral("border:1px solid palette(shadow); background:#e0a0a0"));
}

void GNumberEdit::sliderValueChanged(int position)
{
    if (position == mLastSliderPosition)
        return;
    mLastSliderPosition = position;
    sliderMoved(position);
}

void GNumberEdit::updateInnerWidgetName(const QString& name)
{
    mLineEdit->setObjectName(name + QStringLiteral("LineEdit"));
}

void GNumberEdit::createShortcut(QKeySequence key, void (GNumberEdit::*member)())
{
    auto* shortcut = new QShortcut(key, mLineEdit);
    // The keys act only while the line edit has the focus. An ambiguous key sends the second
    // signal instead of activated, so both are connected.
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, member);
    connect(shortcut, &QShortcut::activatedAmbiguously, this, member);
}

void GNumberEdit::removeFocusFromLineEdit()
{
    // The line edit's focus-out event then reaches eventFilter, which calls lineEditFocusLost.
    mSlider->setFocus(Qt::OtherFocusReason);
}

bool GNumberEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mLineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        updateLineEditStyle();
        if (event->type() == QEvent::FocusOut)
            lineEditFocusLost();
    }
    // False lets the line edit handle the event as well.
    return false;
}

} // namespace vx
