/*
 * Answers questions about window activity and system colours with plain Qt means. A colour request
 * looks its name up in a fixed table, takes the light or dark column by the appearance at that
 * moment, and then applies the effect to the copy, so the table itself does not change. The main
 * window is found by climbing from the active window through its owners. The remaining calls are a
 * filter for file URLs and functions with empty bodies.
 */
#include "platform/desktop/MacHelper.h"

#include "platform/desktop/Appearance.h"

#include <QApplication>
#include <QMap>
#include <QWidget>
#include <QWindow>
#include <QtDebug>

namespace vx {

namespace {

// One table row: the same colour for the two appearances, each with its own alpha, so an entry may
// be opaque in one column and translucent in the other, as controlColor is.
struct SystemColor
{
    QRgb light;
    QRgb dark;
};

// Takes alpha as a fraction from 0 to 1 and rounds it to the 0 to 255 scale: 0.85 gives 216.75,
// stored as 217, and 0.05 gives 12.75, stored as 13.
constexpr QRgb rgba(int r, int g, int b, double alpha)
{
    return qRgba(r, g, b, qRound(alpha * 255));
}

// The system colours of the desktop, sampled from the look users expect of a native application in the
// two appearances. Translucent entries are meant to be blended over their background, as on the original.
const QMap<QString, SystemColor>& systemColors()
{
    // Built once, on the first call, and shared from then on. Callers depend on getting the same
    // map each time, since uiColor compares iterators from two separate calls. QMap keeps its keys
    // sorted, so the order of the rows here has no effect.
    static const QMap<QString, SystemColor> table = {
        {QStringLiteral("alternateSelectedControlTextColor"), {rgba(255, 255, 255, 1), rgba(255, 255, 255, 1)}},
        {QStringLiteral("alternatingContentBackgroundColor"), {rgba(244, 245, 245, 1), rgba(255, 255, 255, 0.05)}},
        {QStringLiteral("controlAccentColor"), {rgba(0, 122, 255, 1), rgba(10, 132, 255, 1)}},
        {QStringLiteral("controlBackgroundColor"), {rgba(255, 255, 255, 1), rgba(30, 30, 30, 1)}},
        {QStringLiteral("controlColor"), {rgba(255, 255, 255, 1), rgba(255, 255, 255, 0.25)}},
        {QStringLiteral("controlTextColor"), {rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.85)}},
        {QStringLiteral("disabledControlTextColor"), {rgba(0, 0, 0, 0.25), rgba(255, 255, 255, 0.25)}},
        {QStringLiteral("findHighlightColor"), {rgba(255, 255, 0, 1), rgba(255, 255, 0, 1)}},
        {QStringLiteral("gridColor"), {rgba(230, 230, 230, 1), rgba(26, 26, 26, 1)}},
        {QStringLiteral("headerTextColor"), {rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 1)}},
        {QStringLiteral("highlightColor"), {rgba(255, 255, 255, 1), rgba(180, 180, 180, 1)}},
        {QStringLiteral("keyboardFocusIndicatorColor"), {rgba(0, 103, 244, 0.5), rgba(26, 169, 255, 0.5)}},
        {QStringLiteral("labelColor"), {rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.85)}},
        {QStringLiteral("linkColor"), {rgba(0, 104, 218, 1), rgba(65, 156, 255, 1)}},
        {QStringLiteral("placeholderTextColor"), {rgba(0, 0, 0, 0.25), rgba(255, 255, 255, 0.25)}},
        {QStringLiteral("quaternaryLabelColor"), {rgba(0, 0, 0, 0.1), rgba(255, 255, 255, 0.1)}},
        {QStringLiteral("scrubberTexturedBackgroundColor"), {rgba(255, 255, 255, 1), rgba(255, 255, 255, 1)}},
        {QStringLiteral("secondaryLabelColor"), {rgba(0, 0, 0, 0.5), rgba(255, 255, 255, 0.55)}},
        {QStringLiteral("selectedContentBackgroundColor"), {rgba(0, 99, 225, 1), rgba(0, 88, 208, 1)}},
        {QStringLiteral("selectedControlColor"), {rgba(179, 215, 255, 1), rgba(63, 99, 139, 1)}},
        {QStringLiteral("selectedControlTextColor"), {rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.85)}},
        {QStringLiteral("selectedMenuItemTextColor"), {rgba(255, 255, 255, 1), rgba(255, 255, 255, 1)}},
        {QStringLiteral("selectedTextBackgroundColor"), {rgba(179, 215, 255, 1), rgba(63, 99, 139, 1)}},
        {QStringLiteral("selectedTextColor"), {rgba(0, 0, 0, 1), rgba(255, 255, 255, 1)}},
        {QStringLiteral("separatorColor"), {rgba(0, 0, 0, 0.1), rgba(255, 255, 255, 0.1)}},
        {QStringLiteral("shadowColor"), {rgba(0, 0, 0, 1), rgba(0, 0, 0, 1)}},
        {QStringLiteral("systemBlueColor"), {rgba(0, 122, 255, 1), rgba(10, 132, 255, 1)}},
        {QStringLiteral("systemGrayColor"), {rgba(142, 142, 147, 1), rgba(152, 152, 157, 1)}},
        {QStringLiteral("systemRedColor"), {rgba(255, 59, 48, 1), rgba(255, 69, 58, 1)}},
        {QStringLiteral("tertiaryLabelColor"), {rgba(0, 0, 0, 0.25), rgba(255, 255, 255, 0.25)}},
        {QStringLiteral("textBackgroundColor"), {rgba(255, 255, 255, 1), rgba(30, 30, 30, 1)}},
        {QStringLiteral("textColor"), {rgba(0, 0, 0, 1), rgba(255, 255, 255, 1)}},
        {QStringLiteral("underPageBackgroundColor"), {rgba(150, 150, 150, 1), rgba(40, 40, 40, 1)}},
        {QStringLiteral("windowBackgroundColor"), {rgba(236, 236, 236, 1), rgba(50, 50, 50, 1)}},
        {QStringLiteral("windowFrameTextColor"), {rgba(0, 0, 0, 0.85), rgba(255, 255, 255, 0.85)}},
    };
    return table;
}

// Tells the window kinds that lend their main status to an owner from those that hold it
// themselves; a type not listed counts as a main window of its own.
bool isSecondaryWindow(const QWidget* window)
{
    switch (window->windowType()) {
    case Qt::Dialog:
    case Qt::Sheet:
    case Qt::Drawer:
    case Qt::Popup:
    case Qt::Tool:
    case Qt::ToolTip:
        return true;
    default:
        return false;
    }
}

} // namespace

bool MacHelper::isMacWindowMainWindow(const QWidget* widget)
{
    if (!widget)
        return false;
    const QWidget* window = widget->window();
    // Both handles are null until the native window has been created, so a widget that has not
    // reached the screen yet is answered here.
    if (!window->windowHandle() || !window->windowHandle()->handle())
        return false;
    // A dialog or tool window in front leaves its owner the main window, as on the original desktop.
    const QWidget* main = QApplication::activeWindow();
    // The climb repeats because owners can be nested: a popup of a dialog of a document window
    // ends at the document window. The parent may be a widget inside its window, hence the step to
    // window(). A dialog without a parent stops the loop and is the main window itself; with no
    // active window, main stays null and the comparison is false.
    while (main && isSecondaryWindow(main) && main->parentWidget())
        main = main->parentWidget()->window();
    return main == window;
}

QColor MacHelper::uiColor(const QString& name, Effect effect)
{
    const auto entry = systemColors().constFind(name);
    if (entry == systemColors().constEnd()) {
        qWarning() << "color not found for name :" << name;
        return QColor();
    }
    // Read once, so that the column chosen and the direction of the Pressed shift below agree.
    const bool dark = Appearance::isDark();
    // fromRgba keeps the alpha of the table entry; the QColor constructor that takes a QRgb would
    // make it opaque.
    QColor color = QColor::fromRgba(dark ? entry->dark : entry->light);
    switch (effect) {
    case NoEffect:
        break;
    case Disabled:
        // Halves the entry's own alpha instead of setting a fixed one, so a text colour at 0.85
        // ends near 0.425.
        color.setAlphaF(color.alphaF() * 0.5f);
        break;
    // Any effect value other than the two above is drawn as pressed too.
    case Pressed:
    default: {
        const float alpha = color.alphaF();
        // Pressed moves away from the background's extreme: a dark-mode grey of 30 rises to 39
        // (times 1.3), a light-mode white of 255 falls to about 222 (divided by 1.15). Full white
        // in dark mode cannot get lighter and stays as it is. The alpha is set again afterwards,
        // so only the brightness differs.
        color = dark ? color.lighter(130) : color.darker(115);
        color.setAlphaF(alpha);
        break;
    }
    }
    return color;
}

QStringList MacHelper::systemColorNames()
{
    return systemColors().keys();
}

QUrl MacHelper::fileIdUrlToPath(const QUrl& url)
{
    // Looks at the scheme only and does not touch the disk, so a file URL comes back even when
    // nothing exists at its path.
    return url.isLocalFile() ? url : QUrl();
}

void MacHelper::makeLionWindowFullScreen(QMainWindow*)
{
    // Linux window managers give every window full screen on their own.
}

void MacHelper::disableAutomaticWindowTabbing()
{
    // No Linux desktop groups application windows into tabs.
}

void MacHelper::registerDockClick()
{
    // There is no dock icon to click on Linux.
}

} // namespace vx
