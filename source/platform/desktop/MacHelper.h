#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>

class QMainWindow;
class QWidget;

namespace vx {

// The desktop helpers the framework calls by their macOS names. On Linux the system colours come from a
// built-in table with a light and a dark column; window tabbing, full screen and the dock have no
// counterpart, so those calls do nothing (they stay callable, and tests call them).
class MacHelper
{
public:
    enum Effect
    {
        NoEffect = 0,
        Pressed = 1,
        Disabled = 2
    };

    // The widget style adapts to the desktop release. Ours stands for a current release: the system colour
    // table always exists and controls have the newer, taller geometry.
    static constexpr bool HasSystemColorPalette = true;
    static constexpr bool HasTallerControls = true;

    // True when the widget's window is shown and is the one the user works in: the active window, or the
    // window that owns the active dialog or tool window.
    static bool isMacWindowMainWindow(const QWidget* widget);

    // The named system colour in the appearance in force at the moment of the call, with the effect
    // applied; an unknown name gives a warning and an invalid colour.
    static QColor uiColor(const QString& name, Effect effect);
    // Every name uiColor knows, in alphabetical order.
    static QStringList systemColorNames();

    // A file URL comes back as it is (Linux file URLs already name the path); anything else is empty.
    static QUrl fileIdUrlToPath(const QUrl& url);

    static void makeLionWindowFullScreen(QMainWindow* window);
    static void disableAutomaticWindowTabbing();
    static void registerDockClick();
};

} // namespace vx
