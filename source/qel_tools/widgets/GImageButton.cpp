/*
 * Sets up a QToolButton once, in the constructor; clicks and signals stay QToolButton's own.
 */
#include "qel_tools/widgets/GImageButton.h"

namespace vx {

GImageButton::GImageButton(const QIcon& icon, QWidget* parent)
    : QToolButton(parent)
{
    setIcon(icon);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("QToolButton { background-color: transparent; border: 0 }"));
}

} // namespace vx
