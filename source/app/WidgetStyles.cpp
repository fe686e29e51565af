/*
 * Holds the style sheets, palettes and fonts that the program's views share. Most strings start as
 * templates with numbered placeholders; init runs GWidgetStyles::init, reads its colours, the
 * dark-mode flag and the application's palette and font, and overwrites each template with its
 * filled form. Until then the palettes and fonts are default-constructed, so init needs the
 * application object and must come before a view copies from here.
 */
#include "app/WidgetStyles.h"

#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/style/GWidgetStyles.h"

#include <QApplication>

namespace vx {

QString WidgetStyles::Title_TopBottomLine = QStringLiteral(
    "background: %1; padding:4px; border: solid %2; border-width: 1px 0px 1px 0px");
QString WidgetStyles::Title_BottomLine = QStringLiteral(
    "background: %1; padding:4px; border: solid %2; border-width: 0px 0px 1px 0px");
// The leading dot limits the rule to plain QFrame objects; subclasses such as QLabel are not
// matched.
QString WidgetStyles::GroupBoxStyle = QStringLiteral(".QFrame { background: %1; border-radius: 4px }");
QString WidgetStyles::ToolButton = QStringLiteral(
    "QToolButton { border: none solid palette(shadow);  border-radius: 6px }"
    "QToolButton:pressed { background:palette(mid) }"
    "QToolButton:checked { background:palette(dark) }");
// Border widths run top, right, bottom, left: #icon has no right border and #text no left one, so
// side by side they read as one box.
QString WidgetStyles::InfoPanel = QStringLiteral("QWidget { border-style: solid; border-color: gray; padding: 10px }"
                                                 "#icon { border-width: 1 0 1 1; background: %1 }"
                                                 "#text { border-width: 1 1 1 0; background: %2 }");
// Copies the unfilled template: statics in one file are initialised in order of definition, so
// this must stay below InfoPanel.
QString WidgetStyles::ErrorPanel = WidgetStyles::InfoPanel;
QPalette WidgetStyles::DefaultTextureCardPalette;
QPalette WidgetStyles::CustomTextureCardPalette;
QPalette WidgetStyles::AddTextureCardPalette;
QFont WidgetStyles::TitleFont;
QFont WidgetStyles::SmallFont;

namespace {

// Starts from the application's palette, so roles other than these two backgrounds keep their
// colours.
QPalette cardPalette(const QColor& hovered, const QColor& resting)
{
    QPalette palette = QGuiApplication::palette();
    palette.setBrush(QPalette::All, QPalette::Window, hovered);
    palette.setBrush(QPalette::All, QPalette::AlternateBase, resting);
    return palette;
}

// With an application font of 10 points, 0.8 gives 8 and 1.5 gives 15.
QFont scaledFont(double factor)
{
    QFont font = QApplication::font();
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace

void WidgetStyles::init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    GWidgetStyles::init();
    const bool dark = WidgetHelper::isDarkMode();

    const QString background = GWidgetStyles::ExpandingTitle_BackgroundColor.name();
    const QString border = GWidgetStyles::ExpandingTitle_BorderColor.name();
    Title_TopBottomLine = Title_TopBottomLine.arg(background, border);
    Title_BottomLine = Title_BottomLine.arg(background, border);
    GroupBoxStyle = GroupBoxStyle.arg(GWidgetStyles::Window_LowContrastColor.name());
    InfoPanel = dark ? InfoPanel.arg(QStringLiteral("#4d8347"), QStringLiteral("#406c3a"))
                     : InfoPanel.arg(QStringLiteral("#c9e8c6"), QStringLiteral("#e4f8e2"));
    ErrorPanel = dark ? ErrorPanel.arg(QStringLiteral("#834747"), QStringLiteral("#6c3a3a"))
                      : ErrorPanel.arg(QStringLiteral("#eccdcd"), QStringLiteral("#f8e2e2"));

    // Default cards have one colour for both states, so hovering leaves their background
    // unchanged; custom cards turn a stronger yellow.
    DefaultTextureCardPalette = dark ? cardPalette(Qt::black, Qt::black) : cardPalette(Qt::white, Qt::white);
    CustomTextureCardPalette = dark ? cardPalette(QColor(110, 110, 0), QColor(80, 80, 0))
                                    : cardPalette(QColor(255, 255, 196), QColor(255, 255, 220));
    // Transparent at rest, so the card shows what lies behind it until the mouse is over it.
    AddTextureCardPalette = cardPalette(dark ? QColor(32, 32, 32) : QColor(240, 240, 240), Qt::transparent);

    SmallFont = scaledFont(0.8);
    TitleFont = scaledFont(1.5);
}

} // namespace vx
