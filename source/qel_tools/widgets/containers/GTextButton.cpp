/*
 * Paints a button as bare text, with no frame from the style. Each paint reads the hover and focus
 * state afresh, so entering and leaving only need to trigger a repaint. The size hint doubles as
 * the minimum, so layouts do not squeeze the text.
 */
#include "qel_tools/widgets/containers/GTextButton.h"

#include <QPainter>

namespace vx {

GTextButton::GTextButton(QWidget* parent)
    : GTextButton(QString(), parent)
{
}

// Both colours are copied from the palette once and start equal, so hovering changes nothing until
// one of them is set.
GTextButton::GTextButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
    , mHoverColor(palette().color(QPalette::Text))
    , mTextColor(palette().color(QPalette::Text))
{
    QAbstractButton::setText(text);
}

void GTextButton::setAlignment(Qt::Alignment alignment)
{
    mAlignment = alignment;
    repaint();
}

void GTextButton::setText(const QString& text)
{
    QAbstractButton::setText(text);
    updateGeometry();
    repaint();
}

void GTextButton::setPadding(int padding)
{
    mPadding = padding;
    updateGeometry();
    repaint();
}

void GTextButton::setLinkMode()
{
    mHoverUnderline = true;
    const QColor link = palette().color(QPalette::Link);
    // A factor of 200 halves the brightness and 150 divides it by 1.5, so 240 becomes 120 under
    // the mouse and 160 at rest.
    mHoverColor = link.darker(200);
    mTextColor = link.darker(150);
}

QSize GTextButton::sizeHint() const
{
    const QRect bounds = fontMetrics().boundingRect(text());
    // Padding is a total, not per side: text of 50 by 14 with padding 2 and no indent gives 52 by
    // 16.
    return QSize(bounds.width() + mPadding + mIndent, bounds.height() + mPadding);
}

QSize GTextButton::minimumSizeHint() const
{
    return sizeHint();
}

void GTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool hovered = underMouse();
    painter.setPen(hovered ? mHoverColor : mTextColor);
    QFont f = font();
    f.setUnderline(mHoverUnderline && (hovered || hasFocus()));
    painter.setFont(f);
    painter.drawText(QRect(QPoint(mIndent, 0), QPoint(width() - 1, height() - 1)), int(mAlignment), text());
}

void GTextButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    repaint();
}

void GTextButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    repaint();
}

} // namespace vx
