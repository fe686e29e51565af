#include "qel_tools/widgets/containers/ContainerStyle.h"

#include "qel_tools/widgets/style/GWidgetStyles.h"

namespace vx {

namespace ContainerStyle {

// The shared colours stay invalid until the first init(); a title may be painted before the program's
// own styles set-up ran (in the kit's tests, for one).
QColor expandingTitleBackground()
{
    GWidgetStyles::init();
    return GWidgetStyles::ExpandingTitle_BackgroundColor;
}

QColor expandingTitleHoveredBackground()
{
    GWidgetStyles::init();
    return GWidgetStyles::ExpandingTitle_HoveredBackgroundColor;
}

QColor expandingTitleBorder()
{
    GWidgetStyles::init();
    return GWidgetStyles::ExpandingTitle_BorderColor;
}

QString expandingTitleButtonStyle()
{
    return GWidgetStyles::ExpandingTitle_ButtonStyle;
}

} // namespace ContainerStyle

} // namespace vx
