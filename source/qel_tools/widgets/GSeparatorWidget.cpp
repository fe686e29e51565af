/*
 * Fills the widget's two pixel rows with horizontal gradients worked out from the current width at
 * each paint, so the line follows its layout in width.
 */
#include "qel_tools/widgets/GSeparatorWidget.h"

#include <QLinearGradient>
#include <QPainter>

namespace vx {

GSeparatorWidget::GSeparatorWidget(QWidget* parent)
    : QWidget(parent)
{
    // Together with the least height of 2 from the size hint, this holds the height to the two
    // rows painted.
    setMaximumHeight(2);
}

QSize GSeparatorWidget::minimumSizeHint() const
{
    return QSize(1, 2);
}

void GSeparatorWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0, 0));
    const int w = width();

    // Black with alpha 0, 196, 0: at a width of 200 it is darkest at x = 100.
    QLinearGradient shadow(0, 0, w, 0);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 0));
    shadow.setColorAt(0.5, QColor(0, 0, 0, 196));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(0, 0, w, 1), shadow);

    QLinearGradient light(0, 0, w, 0);
    light.setColorAt(0.0, QColor(255, 255, 255, 0));
    light.setColorAt(0.5, QColor(255, 255, 255, 196));
    light.setColorAt(1.0, QColor(255, 255, 255, 255));
    painter.fillRect(QRect(0, 1, w, 1), light);
}

} // namespace vx
