/*
 * Checks a Fusion-based style for the Mac: its palette, the splitter handles and status bar it
 * paints, its corrections to control geometry and its diagnostic output. A ScopedLook puts the
 * style in force for a scope and keeps the platform palette for comparison. Expected colours come
 * mostly from the system colour table, blended by the arithmetic here, and most expected geometry
 * is Fusion's own plus an offset. Several tests apply to one appearance and skip in the other, so
 * a single run does not exercise them all.
 */
#include "ScopedLook.h"

#include "platform/desktop/MacHelper.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleOption>
#include <QTest>

using namespace vx;

namespace {

// The colour comes back with its own alpha; where the palette should hold an opaque one, the
// caller passes it through over().
QColor systemColor(const char* name, MacHelper::Effect effect = MacHelper::NoEffect)
{
    return MacHelper::uiColor(QString::fromLatin1(name), effect);
}

// A translucent colour as it shows over an opaque background.
QColor over(const QColor& top, const QColor& background)
{
    // Each channel is weighted by the alpha of the upper colour: white at alpha 128 over a grey of
    // 50 gives 128 + 24.9, rounded to 153. The result is opaque, and an opaque upper colour comes
    // through unchanged.
    const double a = top.alphaF();
    const auto mix = [a](int t, int b) { return int(std::lround(t * a + b * (1 - a))); };
    return QColor(mix(top.red(), background.red()), mix(top.green(), background.green()),
                  mix(top.blue(), background.blue()));
}

// The default tolerance of 1 absorbs rounding, so 152 passes for 153. Alpha has no tolerance: a
// colour left translucent fails even when its channels match.
void expectNear(const QColor& actual, const QColor& expected, const char* what, int tolerance = 1)
{
    EXPECT_LE(std::abs(actual.red() - expected.red()), tolerance) << what << ' ' << qPrintable(actual.name());
    EXPECT_LE(std::abs(actual.green() - expected.green()), tolerance) << what << ' ' << qPrintable(actual.name());
    EXPECT_LE(std::abs(actual.blue() - expected.blue()), tolerance) << what << ' ' << qPrintable(actual.name());
    EXPECT_EQ(actual.alpha(), expected.alpha()) << what;
}

// The colour at a point given in the widget's own coordinates, whatever the device pixel ratio.
QColor pixel(const QImage& image, double x, double y)
{
    const double ratio = image.devicePixelRatio();
    // Scaling comes before truncation, so a half pixel counts on a dense screen: x = 50.5 reads
    // column 101 at ratio 2, and column 50 at ratio 1.
    return image.pixelColor(int(x * ratio), int(y * ratio));
}

TEST(QelMacStyle, IsFusionUnderItsOwnNameAndTakesTheAppearanceOfTheDesktop)
{
    ScopedLook look;
    EXPECT_EQ(look.style()->objectName(), QStringLiteral("custom macintosh"));
    EXPECT_EQ(look.style()->baseStyle()->name(), QStringLiteral("fusion"));
    // The window colour settles the appearance: a grey of 50 counts as dark, one of 236 as light.
    EXPECT_EQ(look.style()->isDarkMode(), systemColor("windowBackgroundColor").value() < 128);
    EXPECT_EQ(QApplication::style(), look.style());
}

TEST(QelMacStyle, DarkPaletteFollowsTheSystemColourTable)
{
    ScopedLook look;
    if (!look.style()->isDarkMode())
        GTEST_SKIP() << "the process runs in the light appearance";

    const QPalette palette = QGuiApplication::palette();
    // The offscreen platform palette is light: translucent colours go over the dark window instead.
    const QColor background = systemColor("windowBackgroundColor");
    // Most rows below build on this background, so a different value stops the test here instead
    // of failing row after row.
    ASSERT_EQ(background, QColor(50, 50, 50));
    // Blended once, then used for the shades too: Light, Mid, Dark and Shadow are expected to
    // derive from the opaque button colour, not from the translucent system one.
    const QColor button = over(systemColor("controlColor"), background);
    const QColor text = systemColor("textColor");
    const QColor base = systemColor("controlBackgroundColor");
    struct Row
    {
        const char* what;
        QPalette::ColorGroup group;
        QPalette::ColorRole role;
        QColor expected;
    };
    // Only the rows built with over() expect a blend. Disabled Text, for one, expects the table's
    // colour with its own alpha, which expectNear() compares too. In the shades, darker(150)
    // divides the brightness by 1.5, taking 90 to 60, and lighter(150) multiplies it by 1.5.
    const Row rows[] = {
        {"Window", QPalette::All, QPalette::Window, background},
        {"WindowText", QPalette::All, QPalette::WindowText, over(systemColor("windowFrameTextColor"), background)},
        {"Button", QPalette::Active, QPalette::Button, button},
        {"Button inactive", QPalette::Inactive, QPalette::Button, button},
        {"ButtonText", QPalette::Active, QPalette::ButtonText, over(systemColor("controlTextColor"), background)},
        {"Light", QPalette::All, QPalette::Light, button.lighter(150)},
        {"Midlight", QPalette::All, QPalette::Midlight, button.lighter(125)},
        {"Mid", QPalette::All, QPalette::Mid, button.darker(125)},
        {"Dark", QPalette::All, QPalette::Dark, button.darker(150)},
        {"disabled ButtonText", QPalette::Disabled, QPalette::ButtonText,
         over(systemColor("disabledControlTextColor"), background)},
        {"disabled Button", QPalette::Disabled, QPalette::Button,
         over(systemColor("controlColor", MacHelper::Disabled), background)},
        {"Base", QPalette::All, QPalette::Base, base},
        {"Text", QPalette::Active, QPalette::Text, text},
        {"disabled Text", QPalette::Disabled, QPalette::Text, systemColor("disabledControlTextColor")},
        {"Link", QPalette::All, QPalette::Link, systemColor("linkColor")},
        {"LinkVisited", QPalette::All, QPalette::LinkVisited, systemColor("linkColor")},
        {"ToolTipBase", QPalette::All, QPalette::ToolTipBase, background},
        {"ToolTipText", QPalette::All, QPalette::ToolTipText, text},
        {"Shadow", QPalette::All, QPalette::Shadow, button.darker(200)},
        {"BrightText", QPalette::All, QPalette::BrightText, text.darker(200)},
        {"AlternateBase", QPalette::All, QPalette::AlternateBase, base.lighter(150)},
    };
    for (const Row& row : rows) {
        // A palette keeps its colours per concrete group, so a row for All is checked in each of
        // the three.
        const QList<QPalette::ColorGroup> groups =
            row.group == QPalette::All
                ? QList<QPalette::ColorGroup>{QPalette::Active, QPalette::Inactive, QPalette::Disabled}
                : QList<QPalette::ColorGroup>{row.group};
        for (QPalette::ColorGroup group : groups)
            expectNear(palette.color(group, row.role), row.expected, row.what);
    }
    // Readable: dark buttons under light text.
    EXPECT_LT(palette.color(QPalette::Active, QPalette::Button).value(), 128);
    // These two bounds do not use the colour table, so they would fail even if the style and the
    // rows above agreed on a wrong background.
    EXPECT_GT(palette.color(QPalette::Active, QPalette::ButtonText).value(), 200);
    // The style leaves these roles as the platform set them.
    for (QPalette::ColorRole kept : {QPalette::Highlight, QPalette::HighlightedText, QPalette::PlaceholderText})
        EXPECT_EQ(palette.color(QPalette::Active, kept), look.platformPalette().color(QPalette::Active, kept));
}

TEST(QelMacStyle, DarkPaletteBlendsOverTheDarkWindowColourOfThePlatform)
{
    // Asked of the system table, not of a look, because the platform palette must be changed
    // before the look is created.
    if (systemColor("windowBackgroundColor").value() >= 128)
        GTEST_SKIP() << "the process runs in the light appearance";
    QPalette platform = QGuiApplication::palette();
    // Three different channels, none of them 50, so a blend over the system's window colour gives
    // another result than one over this colour.
    const QColor darkWindow(20, 30, 40);
    platform.setColor(QPalette::Window, darkWindow);
    QApplication::setPalette(platform);
    {
        // The inner scope ends the look before the palette is reset below.
        ScopedLook look;
        const QPalette palette = QGuiApplication::palette();
        expectNear(palette.color(QPalette::Active, QPalette::Button), over(systemColor("controlColor"), darkWindow),
                   "Button");
        expectNear(palette.color(QPalette::Active, QPalette::WindowText),
                   over(systemColor("windowFrameTextColor"), darkWindow), "WindowText");
        // The platform's window colour serves only as the background of the blends; the Window
        // role itself still comes from the system table.
        EXPECT_EQ(palette.color(QPalette::Active, QPalette::Window), systemColor("windowBackgroundColor"));
    }
    // An empty palette drops the one set above, so later tests start from the default.
    QApplication::setPalette(QPalette());
}

TEST(QelMacStyle, LightPaletteChangesOnlyWindowAndButton)
{
    ScopedLook look;
    if (look.style()->isDarkMode())
        GTEST_SKIP() << "the process runs in the dark appearance";

    const QPalette palette = QGuiApplication::palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(palette.color(group, QPalette::Window), QColor(236, 236, 236));
        EXPECT_EQ(palette.color(group, QPalette::Button), QColor(255, 255, 255));
        // Walks the roles by number, so one that Qt adds later is covered as well. The two roles
        // skipped are those checked just above.
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role == QPalette::Window || role == QPalette::Button)
                continue;
            EXPECT_EQ(palette.color(group, QPalette::ColorRole(role)),
                      look.platformPalette().color(group, QPalette::ColorRole(role)))
                << "role " << role << " group " << group;
        }
    }
}

TEST(QelMacStyle, TranslucentSystemColoursAreBlendedOpaqueAndOpaqueOnesKept)
{
    // The channels lie far apart, so one that is mixed up or left out of the blend shows.
    const QColor background(100, 0, 200);
    const QColor translucent = systemColor("separatorColor");
    // With an opaque colour the blend would return its input and the check below would prove
    // nothing.
    ASSERT_LT(translucent.alpha(), 255);
    const QColor blended = QelMacStyle::blendedColor(QStringLiteral("separatorColor"), MacHelper::NoEffect, background);
    expectNear(blended, over(translucent, background), "separatorColor");

    // Compared exactly, without tolerance: an opaque colour is to be handed on untouched, whatever
    // the background.
    EXPECT_EQ(QelMacStyle::blendedColor(QStringLiteral("shadowColor"), MacHelper::NoEffect, background),
              systemColor("shadowColor"));
    // An unknown name must give an invalid colour, which a caller can tell from a real black.
    EXPECT_FALSE(QelMacStyle::blendedColor(QStringLiteral("noSuchColor"), MacHelper::NoEffect, background).isValid());
}

TEST(QelMacStyle, SplitterHandlesAreTwoPixelsInTheShadowColour)
{
    ScopedLook look;
    QSplitter splitter;
    for (int i = 0; i < 2; ++i) {
        auto* pane = new QLabel(QStringLiteral("pane"));
        // The panes paint the Base colour themselves, so the pixels beside the handle are known to
        // differ from the shadow colour.
        pane->setAutoFillBackground(true);
        pane->setBackgroundRole(QPalette::Base);
        splitter.addWidget(pane);
    }
    splitter.resize(300, 120);
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));

    const QRect handle = splitter.handle(1)->geometry();
    EXPECT_EQ(handle.width(), 2);
    // Asked with a null option and an arbitrary size: the answer must be 2 by 2 without reading
    // the option or the contents size.
    EXPECT_EQ(look.style()->sizeFromContents(QStyle::CT_Splitter, nullptr, QSize(7, 7)), QSize(2, 2));

    const QImage image = splitter.grab().toImage();
    const QColor shadow = QGuiApplication::palette().color(QPalette::Active, QPalette::Shadow);
    // The centre of a handle at columns 149 and 150 is 149, as QRect rounds down. The half pixel
    // reads device column 299 at ratio 2, well within the handle's 298 to 301.
    EXPECT_EQ(pixel(image, handle.center().x() + 0.5, handle.center().y()).rgb(), shadow.rgb());
    // Four pixels further left lies the pane, which shows that the colour belongs to the handle
    // alone.
    EXPECT_NE(pixel(image, handle.left() - 4, handle.center().y()).rgb(), shadow.rgb());
}

class StatusBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(320, 200);
        // The first call of statusBar() creates the bar. The empty message leaves no text over the
        // pixels that the tests sample.
        window.statusBar()->showMessage(QString());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Paints the bar afresh on each call, so a test must take a new image after the active window
    // changes.
    QImage statusBarImage() { return window.statusBar()->grab().toImage(); }

    // Declared before the window, so the style is in place when the window is built and outlives
    // it.
    ScopedLook look;
    QMainWindow window;
};

TEST_F(StatusBarTest, DarkStatusBarShinesInTheActiveWindowAndIsFlatElseBothUnderABlackLine)
{
    if (!look.style()->isDarkMode())
        GTEST_SKIP() << "the process runs in the light appearance";

    window.activateWindow();
    // Activation arrives through events; an image taken before it could show the flat bar instead
    // of the shine.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const int height = window.statusBar()->height();
    // At least ten rows keep the sampled ones apart: the line at 0, the first row under it, the
    // middle and the last.
    ASSERT_GE(height, 10);
    QImage image = statusBarImage();
    EXPECT_EQ(pixel(image, 50, 0).rgb(), qRgb(0, 0, 0));
    // The shine changes from row to row, so the tolerance of 3 leaves room for a sample a little
    // off the end of the gradient.
    expectNear(pixel(image, 50, 1), QColor(78, 76, 74), "top of the shine", 3);
    expectNear(pixel(image, 50, height - 1), QColor(63, 61, 60), "bottom of the shine", 3);

    // A second window takes the activation away, which leaves the first one visible but inactive.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    image = statusBarImage();
    EXPECT_EQ(pixel(image, 50, 0).rgb(), qRgb(0, 0, 0));
    // One colour in the first row under the line, in the middle and in the last row means no
    // gradient: for a height of 22 these are rows 1, 11 and 21.
    for (double y : {1.0, height / 2.0, height - 1.0})
        EXPECT_EQ(pixel(image, 50, y).rgb(), qRgb(54, 52, 50)) << "row " << y;
}

TEST_F(StatusBarTest, LightStatusBarIsTheWindowColour)
{
    if (look.style()->isDarkMode())
        GTEST_SKIP() << "the process runs in the dark appearance";
    const QImage image = statusBarImage();
    const QRgb windowColour = QGuiApplication::palette().color(QPalette::Active, QPalette::Window).rgb();
    // Row 0 is included because the light bar, unlike the dark one, has no black line on top.
    for (double y : {0.0, window.statusBar()->height() / 2.0})
        EXPECT_EQ(pixel(image, 50, y).rgb(), windowColour) << "row " << y;
}

TEST(QelMacStyle, SmallControlsAndSlidersGetTheirCorrectedGeometry)
{
    ScopedLook look;
    const QStyle* style = look.style();
    // The base style supplies the reference rectangles, so the test pins the corrections and not
    // Fusion's own numbers.
    const QStyle* fusion = look.style()->baseStyle();

    struct ComboCase
    {
        bool small;
        bool editable;
        // Holds signed offsets for QRect::adjusted(), not margins: positive values move an edge
        // right or down.
        QMargins change; // left, top, right, bottom moved by
    };
    // For a small editable box, {1, 1, 1, 3} moves the field by one pixel right and down and makes
    // it two pixels taller. {0, -2, 0, -2} lifts it by two at the same size, and a normal box that
    // is not editable stays as Fusion has it.
    for (const ComboCase& c : {ComboCase{true, true, {1, 1, 1, 3}}, ComboCase{true, false, {0, -2, 0, -2}},
                               ComboCase{false, true, {1, 0, 1, 0}}, ComboCase{false, false, {0, 0, 0, 0}}}) {
        QStyleOptionComboBox option;
        option.rect = QRect(0, 0, 140, 24);
        option.editable = c.editable;
        option.state = QStyle::State_Enabled | (c.small ? QStyle::State_Small : QStyle::State_None);
        const QRect base = fusion->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField);
        const QRect fixed = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField);
        EXPECT_EQ(fixed, base.adjusted(c.change.left(), c.change.top(), c.change.right(), c.change.bottom()))
            << "small " << c.small << " editable " << c.editable;
    }

    QStyleOptionSpinBox spin;
    spin.rect = QRect(0, 0, 80, 22);
    spin.state = QStyle::State_Enabled | QStyle::State_Small;
    for (QStyle::SubControl arrow : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown})
        EXPECT_EQ(style->subControlRect(QStyle::CC_SpinBox, &spin, arrow),
                  fusion->subControlRect(QStyle::CC_SpinBox, &spin, arrow).translated(2, 0));
    // An absolute height, unlike the others here: contents 14 high must give a small spin box 20
    // high.
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(40, 14)).height(), 20);

    QStyleOptionSlider slider;
    slider.rect = QRect(0, 0, 120, 20);
    slider.orientation = Qt::Horizontal;
    slider.state = QStyle::State_Enabled;
    const QSize sliderContents(100, 16);
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_Slider, &slider, sliderContents).height(),
              fusion->sizeFromContents(QStyle::CT_Slider, &slider, sliderContents).height() + 6);
    // The rectangle that layouts align by moves three pixels left and two up, its size unchanged.
    EXPECT_EQ(style->subElementRect(QStyle::SE_SliderLayoutItem, &slider),
              fusion->subElementRect(QStyle::SE_SliderLayoutItem, &slider).translated(-3, -2));
    // Only the small flag is added, the rest of the option being the same, so the extra height
    // growing from 6 to 9 is due to that flag.
    slider.state |= QStyle::State_Small;
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_Slider, &slider, sliderContents).height(),
              fusion->sizeFromContents(QStyle::CT_Slider, &slider, sliderContents).height() + 9);
}

TEST(QelMacStyle, DiagnosticsListEveryPaletteRoleAndSystemColour)
{
    // Static because a message handler is a plain function pointer: the lambda below may not
    // capture, yet must reach the list.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages << text; });
    QelMacStyle::printAppPalette();
    // The first output is copied before the list is cleared for the second.
    const QStringList qtPalette = messages;
    messages.clear();
    QelMacStyle::printMacPalette();
    const QStringList macPalette = messages;
    // Put back before the first assertion, since a failed ASSERT leaves the test at once and would
    // keep the handler installed.
    qInstallMessageHandler(previous);

    const QString dashes(32, QLatin1Char('-'));
    // Three lines come before the entries and a line of dashes after them, so the entry for role 0
    // is at index 3.
    ASSERT_EQ(qtPalette.size(), 3 + QPalette::NColorRoles + 1);
    EXPECT_EQ(qtPalette[0], dashes);
    EXPECT_EQ(qtPalette[1], QStringLiteral("QT-PALETTE"));
    EXPECT_TRUE(qtPalette[3].startsWith(QStringLiteral("WindowText #")));
    EXPECT_EQ(qtPalette.last(), dashes);
    ASSERT_EQ(macPalette.size(), 3 + MacHelper::systemColorNames().size() + 1);
    EXPECT_EQ(macPalette[1], QStringLiteral("MAC-PALETTE"));
    EXPECT_TRUE(macPalette[3].startsWith(QStringLiteral("alternateSelectedControlTextColor #")));
    // The last line is the closing dashes, so the last colour is the one before it.
    EXPECT_TRUE(macPalette[macPalette.size() - 2].startsWith(QStringLiteral("windowFrameTextColor #")));

    // The pointer turns null when the widget is deleted, which the end of the test waits for.
    QPointer<QWidget> samples = QelMacStyle::showTestWidget();
    ASSERT_TRUE(samples);
    EXPECT_TRUE(samples->isVisible());
    // Direct children only, so the inner widgets of a composite control, such as a spin box's line
    // edit, are not counted.
    const QList<QWidget*> controls = samples->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(controls.size(), 18);
    EXPECT_FALSE(controls.first()->testAttribute(Qt::WA_MacSmallSize));
    EXPECT_TRUE(controls.last()->testAttribute(Qt::WA_MacSmallSize));
    samples->close();
    // Deletion may come only after close() returns, so the event loop runs until the pointer is
    // null.
    QTRY_VERIFY(samples.isNull());
}

} // namespace
