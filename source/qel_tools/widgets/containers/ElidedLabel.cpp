/*
 * Paints one line of text, shortened where the contents area is too narrow. Whether it is
 * shortened is decided in paintEvent(), which knows the width and font in use; the tool tip and
 * elisionChanged follow from there. isElided() therefore tells the state of the last paint, or
 * false after setText() until the next one.
 */
#include "qel_tools/widgets/containers/ElidedLabel.h"

#include "qel_tools/widgets/WidgetText.h"

#include <QPainter>

namespace vx {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent, Qt::TextElideMode mode)
    : QFrame(parent)
    , mText(text)
    , mElideMode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    resize(sizeHint());
}

void ElidedLabel::setText(const QString& text)
{
    const bool changed = text != mText;
    // With the flag cleared, a new text that is elided too counts as a change at the next paint,
    // which rebuilds its tool tip and emits elisionChanged(true) again.
    mElided = false;
    mText = text;
    updateGeometry();
    repaint();
    if (changed)
        emit textChanged(mText);
}

// With width 10, "alpha beta gamma" becomes "alpha beta" and "gamma": 5 + 4 fits, 9 + 5 does not.
QString ElidedLabel::wrapText(const QString& text, int width)
{
    if (text.size() < width)
        return text;
    QString result;
    int lineLength = 0;
    for (const QString& part : text.split(QLatin1Char(' '))) {
        if (lineLength == 0) {
            result += part;
            lineLength = int(part.size());
        } else if (lineLength + part.size() <= width) {
            result += QLatin1Char(' ') + part;
            lineLength += int(part.size());
        } else {
            result += QLatin1Char('\n') + part;
            lineLength = int(part.size());
        }
    }
    return result;
}

QSize ElidedLabel::hintForAdvance(int advance) const
{
    const QMargins m = contentsMargins();
    return QSize(m.left() + m.right() + advance, m.top() + m.bottom() + fontMetrics().height());
}

QSize ElidedLabel::sizeHint() const
{
    return hintForAdvance(fontMetrics().horizontalAdvance(mText));
}

QSize ElidedLabel::minimumSizeHint() const
{
    // A text 240 pixels wide may shrink to 100 plus margins, while one of 60 keeps its full width.
    return hintForAdvance(qMin(fontMetrics().horizontalAdvance(mText), 100));
}

void ElidedLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect area = contentsRect();
    const bool elided = area.width() < metrics.horizontalAdvance(mText);
    const QString shown = elided ? metrics.elidedText(mText, mElideMode, area.width()) : mText;
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);

    // Acts only when the state flips, so ordinary repaints neither reset the tool tip nor emit.
    if (elided != mElided) {
        mElided = elided;
        // The whole text as the label paints it: plain, also where it looks like markup.
        setToolTip(elided ? WidgetText::toolTip(wrapText(mText, 100)) : QString());
        emit elisionChanged(elided);
    }
}

} // namespace vx
