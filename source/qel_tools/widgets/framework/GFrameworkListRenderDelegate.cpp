/*
 * Draws separator rows as a caption between two lines and leaves other rows to the base class.
 * Both paint and sizeHint ask isSeparator, so the display text alone decides which way a row goes.
 */
#include "qel_tools/widgets/framework/GFrameworkListRenderDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

namespace vx {

namespace {

constexpr QLatin1String SeparatorMark("---");

} // namespace

bool GFrameworkListRenderDelegate::isSeparator(const QModelIndex& index)
{
    return index.data(Qt::DisplayRole).toString().startsWith(SeparatorMark);
}

void GFrameworkListRenderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    if (!isSeparator(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Drops each mark in the text, not just the first, so "------all" is drawn as "all".
    const QString text = index.data(Qt::DisplayRole).toString().remove(SeparatorMark);
    const QRect& r = option.rect;
    const int textWidth = QFontMetrics(option.font).horizontalAdvance(text);
    // In a rect from 0 of width 200, a text 40 wide starts at 80; the lines then run from 0 to 70
    // and from 130 to the right edge.
    const float textStart = float(r.left()) + (float(r.width()) * 0.5f - float(textWidth) * 0.5f);
    const QRectF textRect(textStart, r.top(), r.width(), r.height());

    painter->save();
    QPen pen(QApplication::palette().color(QPalette::Current, QPalette::Dark));
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setFont(option.font);
    painter->drawText(textRect, text, QTextOption());
    const int y = (r.top() + r.bottom()) / 2;
    painter->drawLine(QPoint(r.left(), y), QPoint(int(textStart - 10), y));
    painter->drawLine(QPoint(int(textStart + float(textWidth) + 10), y), QPoint(r.right(), y));
    painter->restore();
}

QSize GFrameworkListRenderDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (isSeparator(index))
        return QSize(4, QFontMetrics(option.font).height());
    return QStyledItemDelegate::sizeHint(option, index);
}

} // namespace vx
