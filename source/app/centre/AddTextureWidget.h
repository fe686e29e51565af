#pragma once

#include "app/centre/TextureWidgetBase.h"
#include "qel_tools/widgets/GIcon.h"

namespace vx {

// The last card of the grid: a large "add" sign; a click or a drop of image files starts adding
// textures to the shown material.
class AddTextureWidget : public TextureWidgetBase
{
public:
    explicit AddTextureWidget(QWidget* parent);

protected:
    void paintContent(QPainter* painter, bool hovered) override;

private:
    GIcon mAddIcon;
};

} // namespace vx
