/*
 * Checks the style sheets, card palettes and fonts that WidgetStyles::init() fills into static
 * members. The suite set-up runs init() once under a 13 point application font and a temporary
 * ScopedLook, then puts the font back. The tests read the shared results left by that one run, so
 * they depend on no order among themselves. Colours differ between light and dark mode, so the
 * expectations with literal colours are picked by the mode found when each test's fixture is
 * built.
 */
#include "ScopedLook.h"

#include "app/WidgetStyles.h"
#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/style/GWidgetStyles.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vx;

namespace {

// The view styles as the application makes them at start-up: a 13 point application font and the widget
// style installed before the first init() of the process.
class WidgetStylesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Copied before init() runs, so that a test can show later that init() leaves this sheet
        // as it was.
        toolButtonBefore = WidgetStyles::ToolButton;
        const QFont previous = QApplication::font();
        QFont font = previous;
        font.setPointSizeF(13);
        QApplication::setFont(font);
        {
            // The braces end the look as soon as init() has run, before the application font is
            // put back.
            ScopedLook look;
            WidgetStyles::init();
        }
        QApplication::setFont(previous);
    }

    static inline QString toolButtonBefore;
    // Read anew for each test, as a fixture object is built per test; only toolButtonBefore is
    // shared by the suite.
    const bool dark = WidgetHelper::isDarkMode();
};

TEST_F(WidgetStylesTest, SheetsAreFilledWithTheWindowColoursAndNoPlaceholderIsLeft)
{
    const QString background = GWidgetStyles::ExpandingTitle_BackgroundColor.name();
    const QString border = GWidgetStyles::ExpandingTitle_BorderColor.name();
    EXPECT_EQ(WidgetStyles::Title_BottomLine,
              QStringLiteral("background: %1; padding:4px; border: solid %2; border-width: 0px 0px 1px 0px")
                  .arg(background, border));
    EXPECT_EQ(WidgetStyles::Title_TopBottomLine,
              QStringLiteral("background: %1; padding:4px; border: solid %2; border-width: 1px 0px 1px 0px")
                  .arg(background, border));
    // The leading dot makes the selector match QFrame itself and not its subclasses, so labels
    // inside the box keep their own background.
    EXPECT_EQ(WidgetStyles::GroupBoxStyle, QStringLiteral(".QFrame { background: %1; border-radius: 4px }")
                                               .arg(GWidgetStyles::Window_LowContrastColor.name()));

    // Two colours in one string, the icon's before the bar and the text's after it: in light mode
    // section 0 gives #c9e8c6 for %1 and section 1 gives #e4f8e2 for %2.
    const QString info = dark ? QStringLiteral("#4d8347|#406c3a") : QStringLiteral("#c9e8c6|#e4f8e2");
    const QString error = dark ? QStringLiteral("#834747|#6c3a3a") : QStringLiteral("#eccdcd|#f8e2e2");
    const QString panel = QStringLiteral(
        "QWidget { border-style: solid; border-color: gray; padding: 10px }"
        "#icon { border-width: 1 0 1 1; background: %1 }#text { border-width: 1 1 1 0; background: %2 }");
    EXPECT_EQ(WidgetStyles::InfoPanel,
              panel.arg(info.section(QLatin1Char('|'), 0, 0), info.section(QLatin1Char('|'), 1)));
    EXPECT_EQ(WidgetStyles::ErrorPanel,
              panel.arg(error.section(QLatin1Char('|'), 0, 0), error.section(QLatin1Char('|'), 1)));

    // A percent sign with a digit after it is what arg() leaves when a sheet gets too few values,
    // for example "%2" after a single arg().
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    for (const QString* sheet : {&WidgetStyles::Title_TopBottomLine, &WidgetStyles::Title_BottomLine,
                                 &WidgetStyles::GroupBoxStyle, &WidgetStyles::InfoPanel, &WidgetStyles::ErrorPanel})
        EXPECT_FALSE(sheet->contains(placeholder)) << qPrintable(*sheet);
    EXPECT_EQ(WidgetStyles::ToolButton, toolButtonBefore);
    // palette(shadow) is resolved by Qt when the sheet is applied, so this sheet needs no colour
    // filled in.
    EXPECT_TRUE(WidgetStyles::ToolButton.contains(QLatin1String("palette(shadow);  border-radius")));
}

TEST_F(WidgetStylesTest, ASecondInitChangesNothing)
{
    const QString info = WidgetStyles::InfoPanel;
    const QString title = WidgetStyles::Title_BottomLine;
    const QPalette card = WidgetStyles::CustomTextureCardPalette;
    const double small = WidgetStyles::SmallFont.pointSizeF();
    QFont big = QApplication::font();
    // A size far from the 13 points of the first run: were the fonts computed again, SmallFont
    // would become 24 points (30 * 0.8) and the last check would fail.
    big.setPointSizeF(30);
    QApplication::setFont(big);
    WidgetStyles::init();
    QApplication::setFont(QFont());
    EXPECT_EQ(WidgetStyles::InfoPanel, info);
    EXPECT_EQ(WidgetStyles::Title_BottomLine, title);
    EXPECT_EQ(WidgetStyles::CustomTextureCardPalette, card);
    EXPECT_EQ(WidgetStyles::SmallFont.pointSizeF(), small);
}

TEST_F(WidgetStylesTest, CardPalettesSetWindowAndAlternateBaseAndKeepTheRest)
{
    // Window is compared with the hovered colour and AlternateBase with the resting one, each in
    // the variant for the current mode.
    struct Card
    {
        const char* name;
        const QPalette& palette;
        QColor hoveredLight, restingLight, hoveredDark, restingDark;
    };
    const Card cards[] = {
        {"default", WidgetStyles::DefaultTextureCardPalette, Qt::white, Qt::white, Qt::black, Qt::black},
        {"custom", WidgetStyles::CustomTextureCardPalette, QColor(255, 255, 196), QColor(255, 255, 220),
         QColor(110, 110, 0), QColor(80, 80, 0)},
        {"add", WidgetStyles::AddTextureCardPalette, QColor(240, 240, 240), Qt::transparent, QColor(32, 32, 32),
         Qt::transparent},
    };
    for (const Card& card : cards) {
        // A palette holds its colours per group, so a colour set for the active group alone would
        // change once the window lost the focus or the card was disabled.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            EXPECT_EQ(card.palette.color(group, QPalette::Window), dark ? card.hoveredDark : card.hoveredLight)
                << card.name;
            EXPECT_EQ(card.palette.color(group, QPalette::AlternateBase), dark ? card.restingDark : card.restingLight)
                << card.name;
        }
        // The text keeps the styled application's colours: light on the dark cards.
        EXPECT_EQ(card.palette.color(QPalette::Active, QPalette::WindowText).value() > 128, dark) << card.name;
    }
}

TEST_F(WidgetStylesTest, SmallAndTitleFontsScaleTheApplicationFont)
{
    // With the 13 points of the set-up: 13 * 0.8 = 10.4 and 13 * 1.5 = 19.5. The application font
    // has been put back since, so these sizes can only come from the time of init().
    EXPECT_DOUBLE_EQ(WidgetStyles::SmallFont.pointSizeF(), 10.4);
    EXPECT_DOUBLE_EQ(WidgetStyles::TitleFont.pointSizeF(), 19.5);
    EXPECT_EQ(WidgetStyles::SmallFont.family(), QApplication::font().family());
}

} // namespace
