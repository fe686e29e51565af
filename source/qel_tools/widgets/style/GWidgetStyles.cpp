/*
 * Holds the texts and colours behind the shared style sheets. init() scales the window colour into
 * the other colours once and completes the splitter sheet with one of them, while HelpBoxStyle
 * fills its template anew on each call, from the list that fits the current appearance.
 */
#include "qel_tools/widgets/style/GWidgetStyles.h"

#include "qel_tools/widgets/WidgetHelper.h"

#include <QGuiApplication>
#include <QPalette>

namespace vx {

// Among rules of equal weight the last one wins, so a checked button keeps its dark background
// under the mouse.
QString GWidgetStyles::ExpandingTitle_ButtonStyle = QStringLiteral("QPushButton { border: 0; padding: 0 }"
                                                                   "QPushButton:pressed { background:palette(dark) }"
                                                                   "QPushButton:hover { background:palette(window) }"
                                                                   "QPushButton:checked { background:palette(dark) }");
QString GWidgetStyles::MainWindow_SplitterStyle = QStringLiteral(
    "QSplitter { width: 2px; height: 2px }QSplitter::handle { background: %1; }");
QString GWidgetStyles::StatusBarStyle = QStringLiteral("QStatusBar::item { border: 0px }");
QString GWidgetStyles::ScrollArea_NoBorders = QStringLiteral("QAbstractScrollArea { border: none }");
QString GWidgetStyles::HelpBoxStyleTemplate = QStringLiteral(
    "vx--GHelpBox { background: %1; border-bottom: 1px solid black }");
QList<QString> GWidgetStyles::HelpBoxLightColors = {QStringLiteral("#daedf6"), QStringLiteral("#fcf8e4"),
                                                    QStringLiteral("#f2dede"), QStringLiteral("#cef3ca")};
// Same order as the light list, since one type indexes either.
QList<QString> GWidgetStyles::HelpBoxDarkColors = {QStringLiteral("#3d7999"), QStringLiteral("#615200"),
                                                   QStringLiteral("#993d3d"), QStringLiteral("#469a3d")};

QColor GWidgetStyles::Window_LowContrastColor;
QColor GWidgetStyles::Window_HighContrastColor;
QColor GWidgetStyles::ExpandingTitle_BackgroundColor;
QColor GWidgetStyles::ExpandingTitle_HoveredBackgroundColor;
QColor GWidgetStyles::ExpandingTitle_BorderColor;

void GWidgetStyles::init()
{
    static bool done = false;
    if (done)
        return;
    const bool dark = WidgetHelper::isDarkMode();
    const QColor window = QGuiApplication::palette().color(QPalette::Current, QPalette::Window);
    // A factor below 100 makes darker() lighten, as it divides the brightness by factor/100. A
    // dark window of brightness 50 gives 125 with factor 40; a light one of 240 gives 160 with
    // 150.
    Window_LowContrastColor = window.darker(dark ? 70 : 105);
    Window_HighContrastColor = window.darker(dark ? 40 : 150);
    ExpandingTitle_BackgroundColor = window.darker(dark ? 60 : 108);
    ExpandingTitle_HoveredBackgroundColor = window.darker(dark ? 80 : 102);
    ExpandingTitle_BorderColor = Window_HighContrastColor;
    // This uses up the placeholder. A second run would find none to fill, one reason for the guard
    // above.
    MainWindow_SplitterStyle = MainWindow_SplitterStyle.arg(Window_HighContrastColor.name());
    done = true;
}

QString GWidgetStyles::HelpBoxStyle(int type)
{
    const QList<QString>& colors = WidgetHelper::isDarkMode() ? HelpBoxDarkColors : HelpBoxLightColors;
    // The upper limit comes from the chosen list: with four colours type 7 becomes 3, and -1
    // becomes 0.
    return HelpBoxStyleTemplate.arg(colors.at(qBound(0, type, int(colors.size()) - 1)));
}

} // namespace vx
