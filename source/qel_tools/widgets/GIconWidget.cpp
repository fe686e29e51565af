/*
 * Setting an icon only schedules a repaint; painting fetches the pixmap for the widget's current
 * size.
 */
#include "qel_tools/widgets/GIconWidget.h"

#include <QPainter>

namespace vx {

GIconWidget::GIconWidget(QWidget* parent)
    : QWidget(parent)
{
}

void GIconWidget::setIcon(const GIcon& icon)
{
    mIcon = icon;
    update();
}

void GIconWidget::paintEvent(QPaintEvent*)
{
    const QPixmap pixmap = mIcon.pixmap(size(), QIcon::Normal, QIcon::Off);
    QPainter painter(this);
    // Stretched to fit, without keeping the proportions.
    painter.drawPixmap(QRect(0, 0, width(), height()), pixmap, QRectF(pixmap.rect()).toRect());
}

} // namespace vx
