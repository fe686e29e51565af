#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

namespace vx {

// The shared look of the program's own views: style sheets of pane titles, frames, tool buttons and
// message panels, the palettes of the texture cards and two derived fonts. init() fills them once at
// start-up, after the widget style, for the appearance, palette and font of that moment; widgets take
// copies, so it runs before the first window is built.
class WidgetStyles
{
public:
    static QString Title_TopBottomLine;
    static QString Title_BottomLine;
    static QString GroupBoxStyle;
    static QString ToolButton;
    static QString InfoPanel;
    static QString ErrorPanel;
    // Cards paint Window under the mouse and AlternateBase otherwise.
    static QPalette DefaultTextureCardPalette;
    static QPalette CustomTextureCardPalette;
    static QPalette AddTextureCardPalette;
    static QFont TitleFont;
    static QFont SmallFont;

    // Fills the placeholders in place, so only the first call does anything.
    static void init();
};

} // namespace vx
