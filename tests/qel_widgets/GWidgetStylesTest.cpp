/*
 * Checks the colours and style sheets that the widgets share as static values. Some are derived
 * from the window colour by init(), whose first call in the process decides them, so the tests
 * that need them go through one helper and can run alone or in sequence. The expected values
 * branch on the appearance, so the same tests serve dark and light. One test also paints a
 * splitter, to see that its sheet has effect on the screen.
 */
#include "ScopedLook.h"

#include "qel_tools/widgets/WidgetHelper.h"
#include "qel_tools/widgets/style/GWidgetStyles.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QSplitter>
#include <QTest>

using namespace vx;

namespace {

// The first init() of the process decides; it runs here under the application's style, as at start-up.
void initUnderTheStyle()
{
    // The look lasts only for this call. Afterwards the tests compare stored values, not the
    // palette then in force.
    ScopedLook look;
    GWidgetStyles::init();
}

TEST(GWidgetStyles, InitDerivesTheColoursFromTheStyledWindowColourOnce)
{
    initUnderTheStyle();
    const bool dark = WidgetHelper::isDarkMode();
    const QColor window = dark ? QColor(50, 50, 50) : QColor(236, 236, 236);
    // darker() with a factor below 100 lightens: 50 at factor 70 becomes about 71, while 236 at
    // 105 drops to about 225.
    EXPECT_EQ(GWidgetStyles::Window_LowContrastColor, window.darker(dark ? 70 : 105));
    EXPECT_EQ(GWidgetStyles::Window_HighContrastColor.name(),
              dark ? QStringLiteral("#7d7d7d") : QStringLiteral("#9d9d9d"));
    EXPECT_EQ(GWidgetStyles::ExpandingTitle_BackgroundColor, window.darker(dark ? 60 : 108));
    // The hovered factors, 80 and 102, lie nearer to 100 than the resting ones, 60 and 108, so
    // hovering brings the title closer to the window colour.
    EXPECT_EQ(GWidgetStyles::ExpandingTitle_HoveredBackgroundColor, window.darker(dark ? 80 : 102));
    EXPECT_EQ(GWidgetStyles::ExpandingTitle_BorderColor, GWidgetStyles::Window_HighContrastColor);
    // Lighter than the window in the dark appearance, darker in the light one.
    EXPECT_EQ(GWidgetStyles::Window_LowContrastColor.value() > window.value(), dark);

    const QString sheet = GWidgetStyles::MainWindow_SplitterStyle;
    static const QRegularExpression colour(QStringLiteral("#[0-9a-f]{6}"));
    EXPECT_EQ(sheet.count(colour), 1) << qPrintable(sheet);
    EXPECT_TRUE(sheet.contains(GWidgetStyles::Window_HighContrastColor.name()));
    EXPECT_FALSE(sheet.contains(QLatin1String("%1")));

    // Later palettes are not followed.
    const QColor low = GWidgetStyles::Window_LowContrastColor;
    QPalette red = QGuiApplication::palette();
    // Red is far from both window greys, so colours derived a second time could not match the
    // stored ones.
    red.setColor(QPalette::Window, Qt::red);
    QApplication::setPalette(red);
    GWidgetStyles::init();
    // Reset before the expectations, so that the red palette does not reach later tests.
    QApplication::setPalette(QPalette());
    EXPECT_EQ(GWidgetStyles::Window_LowContrastColor, low);
    EXPECT_EQ(GWidgetStyles::MainWindow_SplitterStyle, sheet);
}

TEST(GWidgetStyles, SplitterSheetPaintsTheHandleInTheHighContrastColour)
{
    initUnderTheStyle();
    QSplitter splitter;
    splitter.setStyleSheet(GWidgetStyles::MainWindow_SplitterStyle);
    splitter.addWidget(new QLabel(QStringLiteral("left")));
    splitter.addWidget(new QLabel(QStringLiteral("right")));
    splitter.resize(300, 100);
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));

    // Handle 1 is the one between the two panes; QSplitter keeps handle 0 hidden.
    const QRect handle = splitter.handle(1)->geometry();
    EXPECT_EQ(handle.width(), 2);
    const QImage image = splitter.grab().toImage();
    // Geometry is in logical pixels but the image in device pixels: at ratio 2 the point (150, 50)
    // is read at (300, 100).
    const QPoint centre = handle.center() * image.devicePixelRatio();
    EXPECT_EQ(image.pixel(centre), GWidgetStyles::Window_HighContrastColor.rgb());
}

TEST(GWidgetStyles, HelpBoxColoursFollowTheAppearance)
{
    const bool dark = WidgetHelper::isDarkMode();
    EXPECT_EQ(GWidgetStyles::HelpBoxStyle(2),
              QStringLiteral("vx--GHelpBox { background: %1; border-bottom: 1px solid black }")
                  .arg(dark ? QStringLiteral("#993d3d") : QStringLiteral("#f2dede")));
    const QStringList light = {QStringLiteral("#daedf6"), QStringLiteral("#fcf8e4"), QStringLiteral("#f2dede"),
                               QStringLiteral("#cef3ca")};
    const QStringList darkColours = {QStringLiteral("#3d7999"), QStringLiteral("#615200"), QStringLiteral("#993d3d"),
                                     QStringLiteral("#469a3d")};
    // The position in each list is the type: type 2 expects #f2dede when light and #993d3d when
    // dark.
    for (int type = 0; type < 4; ++type)
        EXPECT_TRUE(GWidgetStyles::HelpBoxStyle(type).contains((dark ? darkColours : light)[type])) << type;
    // Types beyond the four known ones take the nearest.
    EXPECT_EQ(GWidgetStyles::HelpBoxStyle(7), GWidgetStyles::HelpBoxStyle(3));
    EXPECT_EQ(GWidgetStyles::HelpBoxStyle(-1), GWidgetStyles::HelpBoxStyle(0));
}

TEST(GWidgetStyles, FixedSheetsAreReadyWithoutInit)
{
    EXPECT_EQ(GWidgetStyles::StatusBarStyle, QStringLiteral("QStatusBar::item { border: 0px }"));
    EXPECT_EQ(GWidgetStyles::ScrollArea_NoBorders, QStringLiteral("QAbstractScrollArea { border: none }"));
    // Only the first rule is fixed here; the rules after it may change freely.
    EXPECT_TRUE(
        GWidgetStyles::ExpandingTitle_ButtonStyle.startsWith(QStringLiteral("QPushButton { border: 0; padding: 0 }")));
}

} // namespace
