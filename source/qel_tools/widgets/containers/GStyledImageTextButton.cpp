/*
 * Paints a push button in two layers: the style draws an empty bevel, then paintEvent() adds the
 * icon and text. initStyleOption() makes that split by blanking the content in the option.
 * Painting and sizeHint() share the icon size and the direction, so their setters request both a
 * new layout and a repaint.
 */
#include "qel_tools/widgets/containers/GStyledImageTextButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vx {

GStyledImageTextButton::GStyledImageTextButton(QWidget* parent)
    : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

GStyledImageTextButton::GStyledImageTextButton(const QString& text, const GIcon& icon, QSize iconSize, QWidget* parent)
    : QPushButton(parent)
    , mIcon(icon)
    , mIconSize(iconSize)
{
    setText(text);
}

void GStyledImageTextButton::setIcon(const GIcon& icon, const QSize& size)
{
    mIcon = icon;
    mIconSize = size;
    updateGeometry();
    repaint();
}

void GStyledImageTextButton::setIcon(const QIcon& icon)
{
    setIcon(GIcon(icon), mIconSize);
}

void GStyledImageTextButton::setIconSize(const QSize& size)
{
    mIconSize = size;
    updateGeometry();
    repaint();
}

void GStyledImageTextButton::setHorizontalLayout(bool horizontal)
{
    mHorizontalLayout = horizontal;
    updateGeometry();
    repaint();
}

void GStyledImageTextButton::initStyleOption(QStyleOptionButton* option) const
{
    // The base call fills in state such as pressed or disabled. Text and icon are blanked after
    // it, or the style would draw them as well.
    QPushButton::initStyleOption(option);
    option->text.clear();
    option->icon = QIcon();
    option->iconSize = QSize();
}

void GStyledImageTextButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButton, option);

    // A default QSize is invalid, so a button whose icon size was never set draws no icon.
    const QPixmap pixmap = mIconSize.isValid() && !mIcon.isNull() ? mIcon.deviceSpecificPixmap(mIconSize, QIcon::Normal)
                                                                  : QPixmap();
    const int iconWidth = mIconSize.isValid() ? mIconSize.width() : 0;
    if (!mHorizontalLayout) {
        const QRect textArea(QPoint(0, 0), QPoint(width() - 1, height() - 1 - Padding));
        style()->drawItemText(&painter, textArea, Qt::AlignHCenter | Qt::AlignBottom, palette(), isEnabled(), text());
        style()->drawItemPixmap(&painter, rect(), Qt::AlignHCenter | Qt::AlignTop, pixmap);
    } else {
        // An icon 32 wide covers 10 to 41 and the text starts at 52, which leaves Spacing on both
        // sides of the icon. With no icon width the text starts at 0.
        const int left = iconWidth == 0 ? 0 : iconWidth + 2 * Spacing;
        const QRect textArea(QPoint(left, 0), QPoint(width() - 1, height() - 1));
        style()->drawItemText(&painter, textArea, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), text());
        style()->drawItemPixmap(&painter, rect().translated(Spacing, 0), Qt::AlignLeft | Qt::AlignVCenter, pixmap);
    }
}

QSize GStyledImageTextButton::sizeHint() const
{
    const QRect textBounds = fontMetrics().boundingRect(text());
    const QSize icon = mIconSize.isValid() ? mIconSize : QSize(0, 0);
    if (mHorizontalLayout) {
        const QMargins m = contentsMargins();
        // Padding equals twice Spacing, so an icon 32 wide reserves the same 52 that paintEvent()
        // puts before the text.
        const int width = textBounds.width() + m.left() + m.right() + (icon.width() != 0 ? icon.width() + Padding : 0);
        return QSize(width, m.top() + m.bottom() + qMax(icon.height(), textBounds.height()));
    }
    // An icon of 32 by 32 with text of 60 by 14 gives 100 by 96.
    return QSize(qMax(icon.width(), textBounds.width()) + 2 * Padding, textBounds.height() + icon.height() + 50);
}

} // namespace vx
