/*
 * Gives the card its own palette and paints one icon, centred in a square of previewSize, the same
 * whether hovered or not.
 */
#include "app/centre/AddTextureWidget.h"

#include "app/WidgetStyles.h"

#include <QPainter>

namespace vx {

AddTextureWidget::AddTextureWidget(QWidget* parent)
    : TextureWidgetBase(parent)
    , mAddIcon(QStringLiteral(":/AddTexture.svg"))
{
    setPalette(WidgetStyles::AddTextureCardPalette);
}

void AddTextureWidget::paintContent(QPainter* painter, bool)
{
    mAddIcon.paint(painter, QRect(0, 0, previewSize(), previewSize()), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

} // namespace vx
