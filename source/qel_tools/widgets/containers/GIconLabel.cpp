/*
 * Renders an icon into the label's pixmap at the size given to setIcon(), which must be called
 * again to show it at another size.
 */
#include "qel_tools/widgets/containers/GIconLabel.h"

#include "qel_tools/widgets/GIcon.h"

namespace vx {

GIconLabel::GIconLabel(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

GIconLabel::GIconLabel(const GIcon& icon, const QSize& size, QWidget* parent)
    : GIconLabel(parent)
{
    setIcon(icon, size);
}

void GIconLabel::setIcon(const GIcon& icon, const QSize& size)
{
    setPixmap(icon.deviceSpecificPixmap(size, QIcon::Normal));
}

} // namespace vx
