#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace vx {

// The widget kit's shared style sheets and the colours derived from the window colour. The fixed sheets
// exist from program load; init() derives the colours from the palette the widget style installed, so it
// runs after the style, and only its first call counts: later palette changes are not followed.
class GWidgetStyles
{
public:
    static QString ExpandingTitle_ButtonStyle;
    // Holds its colour placeholder until init() fills in the high-contrast colour.
    static QString MainWindow_SplitterStyle;
    static QString StatusBarStyle;
    static QString ScrollArea_NoBorders;
    static QString HelpBoxStyleTemplate;
    // Indexed by help type: information, warning, error, immediate action.
    static QList<QString> HelpBoxLightColors;
    static QList<QString> HelpBoxDarkColors;

    // Invalid until init(); lighter than the window in the dark appearance, darker in the light one.
    static QColor Window_LowContrastColor;
    static QColor Window_HighContrastColor;
    static QColor ExpandingTitle_BackgroundColor;
    static QColor ExpandingTitle_HoveredBackgroundColor;
    static QColor ExpandingTitle_BorderColor;

    static void init();
    // The help box's sheet for a help type 0 to 3 in the appearance of the run; other types are clamped
    // into that range.
    static QString HelpBoxStyle(int type);
};

} // namespace vx
