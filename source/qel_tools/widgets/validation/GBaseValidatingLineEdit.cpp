/*
 * Reduces the result of the subclass's validate() to one state and shows it as the text colour.
 * Each text change enters through slotChanged(), as do reValidate() and triggerChanged(), so
 * state, colour and signals are all updated in one place. The private object holds the last state
 * and messages, which the getters return without checking again.
 */
#include "qel_tools/widgets/validation/GBaseValidatingLineEdit.h"

namespace vx {

class GBaseValidatingLineEditPrivate
{
public:
    QColor textColor;
    QColor errorColor = Qt::red;
    int state = GBaseValidatingLineEdit::Unchanged;
    GValidationStateList states;
    QString initialText;
    // The first validation after construction or a new initial text paints even without a state change.
    bool colorPending = true;
};

GBaseValidatingLineEdit::GBaseValidatingLineEdit(QWidget* parent)
    : QLineEdit(parent)
    , d(std::make_unique<GBaseValidatingLineEditPrivate>())
{
    // Taken before anything is painted, because setTextColor() changes the same palette entry and
    // a later read could return red or grey.
    d->textColor = palette().color(QPalette::Active, QPalette::Text);
    // The slot is virtual, so a text change reaches the override in a subclass even though the
    // base method is named here.
    connect(this, &QLineEdit::textChanged, this, &GBaseValidatingLineEdit::slotChanged);
}

GBaseValidatingLineEdit::~GBaseValidatingLineEdit() = default;

QString GBaseValidatingLineEdit::initialText() const
{
    return d->initialText;
}

void GBaseValidatingLineEdit::setInitialText(const QString& text, bool force)
{
    if (text == d->initialText && !force)
        return;
    // Stored before the text is set, because slotChanged() compares with it to recognise the
    // Unchanged state.
    d->initialText = text;
    d->colorPending = true;
    // An unchanged text emits no textChanged, yet a new initial text changes what the text means.
    if (this->text() == text)
        slotChanged(text);
    else
        setText(text);
    // Has to come last: the slotChanged() run above may have painted the text in its normal
    // colour.
    setTextColor(this, Qt::gray);
    emit initialTextChanged(text);
}

QColor GBaseValidatingLineEdit::errorColor() const
{
    return d->errorColor;
}

void GBaseValidatingLineEdit::setErrorColor(const QColor& color)
{
    if (color == d->errorColor)
        return;
    // Only stored here; slotChanged() uses it the next time it paints an invalid text.
    d->errorColor = color;
    emit errorColorChanged(color);
}

int GBaseValidatingLineEdit::state() const
{
    return d->state;
}

bool GBaseValidatingLineEdit::isValid() const
{
    // Unchanged is left out, so an untouched initial text does not count as valid and Return on it
    // emits no validReturnPressed().
    return d->state == ValidWithRemarks || d->state == Valid;
}

bool GBaseValidatingLineEdit::displayIcon() const
{
    return d->state == Invalid || d->state == ValidWithRemarks;
}

GValidationStateList GBaseValidatingLineEdit::errorMessage() const
{
    return d->states;
}

void GBaseValidatingLineEdit::triggerChanged()
{
    slotChanged(text());
}

void GBaseValidatingLineEdit::reValidate()
{
    slotChanged(text());
}

void GBaseValidatingLineEdit::slotReturnPressed()
{
    if (isValid())
        emit validReturnPressed();
}

void GBaseValidatingLineEdit::slotChanged(const QString& t)
{
    // An empty initial text does not count, so an empty field is then judged by validate() like
    // other texts.
    const bool initial = !d->initialText.isEmpty() && t == d->initialText;
    // Runs for the initial text as well, so the messages are current even where the state ignores
    // them.
    d->states = validate(t);
    // Starts from the worst case. For example, a text that passes with a warning ends as
    // ValidWithRemarks, and one with an error stays Invalid, unless it equals the initial text.
    int state = Invalid;
    if (initial)
        state = Unchanged;
    else if (d->states.isValid())
        state = d->states.hasWarningOrInfo() ? ValidWithRemarks : Valid;
    const QColor color = state == Invalid ? d->errorColor : d->textColor;

    if (state != d->state) {
        // State and colour are settled before the signals, so a connected slot that calls state()
        // or isValid() sees the new result.
        d->state = state;
        d->colorPending = false;
        setTextColor(this, color);
        // Carries true only on entering Valid; the other three states send false.
        emit validChanged(state == Valid);
        emit stateChanged();
    } else if (d->colorPending) {
        d->colorPending = false;
        setTextColor(this, color);
    }
}

QColor GBaseValidatingLineEdit::textColor(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::Text);
}

void GBaseValidatingLineEdit::setTextColor(QWidget* widget, const QColor& color)
{
    // Works on a copy of the palette, which must be set back for the change to reach the widget.
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::Active, QPalette::Text, QBrush(color));
    widget->setPalette(palette);
}

} // namespace vx
