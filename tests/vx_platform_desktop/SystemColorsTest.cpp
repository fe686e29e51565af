/*
 * Tests the named system colours and the choice between light and dark that they follow. The
 * colour tests force an appearance through an environment variable and look the names up with
 * MacHelper::uiColor(); the last test checks which source decides when several are set. The
 * environment, the palette and the message handler belong to the whole process, so each is put
 * back after use.
 */
#include "platform/desktop/Appearance.h"
#include "platform/desktop/MacHelper.h"
#include "qel_tools/core/GSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

using namespace vx;

namespace {

// Sets or clears the appearance override for one test and restores what was there.
class AppearanceOverride
{
public:
    // The old value is read in the initialisers, before the body overwrites it. A null value
    // removes the variable, which leaves the decision to the setting or the palette.
    explicit AppearanceOverride(const char* value)
        : mSaved(qgetenv(Appearance::EnvironmentVariable))
        , mHadValue(qEnvironmentVariableIsSet(Appearance::EnvironmentVariable))
    {
        if (value)
            qputenv(Appearance::EnvironmentVariable, value);
        else
            qunsetenv(Appearance::EnvironmentVariable);
    }
    ~AppearanceOverride()
    {
        if (mHadValue)
            qputenv(Appearance::EnvironmentVariable, mSaved);
        else
            qunsetenv(Appearance::EnvironmentVariable);
    }

private:
    QByteArray mSaved;
    // Tells a variable that was not set from one set to an empty value.
    bool mHadValue;
};

// Global because Qt's message handler is a plain function and cannot carry an object.
QStringList gWarnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        gWarnings << message;
}

// Every system colour name the windows and the style ask for.
const char* const UsedNames[] = {
    "alternateSelectedControlTextColor",
    "controlAccentColor",
    "controlBackgroundColor",
    "controlColor",
    "controlTextColor",
    "disabledControlTextColor",
    "linkColor",
    "textColor",
    "windowBackgroundColor",
    "windowFrameTextColor",
};

TEST(SystemColors, EveryUsedNameHasALightAndADarkColour)
{
    for (const char* name : UsedNames) {
        SCOPED_TRACE(name);
        AppearanceOverride light("light");
        EXPECT_TRUE(MacHelper::uiColor(QLatin1String(name), MacHelper::NoEffect).isValid());
        // Laid over the light override: it saves "light" and, destroyed first, restores it before
        // the outer one restores the original.
        AppearanceOverride dark("dark");
        EXPECT_TRUE(MacHelper::uiColor(QLatin1String(name), MacHelper::NoEffect).isValid());
    }
    const QStringList names = MacHelper::systemColorNames();
    EXPECT_EQ(names.first(), QStringLiteral("alternateSelectedControlTextColor"));
    EXPECT_EQ(names.last(), QStringLiteral("windowFrameTextColor"));
}

TEST(SystemColors, WindowBackgroundFollowsTheAppearanceInForce)
{
    const QString name = QStringLiteral("windowBackgroundColor");
    QColor light, dark;
    {
        AppearanceOverride force("light");
        light = MacHelper::uiColor(name, MacHelper::NoEffect);
    }
    {
        // Written in capitals to show that the case of the value does not matter.
        AppearanceOverride force("DARK");
        dark = MacHelper::uiColor(name, MacHelper::NoEffect);
    }
    EXPECT_EQ(light.alpha(), 255);
    EXPECT_EQ(dark.alpha(), 255);
    EXPECT_GT(light.lightnessF(), 0.5);
    EXPECT_LT(dark.lightnessF(), 0.5);

    // The blocks above have ended their overrides, so dark must be forced again before the effects
    // are compared with the plain dark colour.
    AppearanceOverride force("dark");
    const QColor disabled = MacHelper::uiColor(name, MacHelper::Disabled);
    const QColor pressed = MacHelper::uiColor(name, MacHelper::Pressed);
    EXPECT_TRUE(disabled.isValid());
    EXPECT_NE(disabled, dark);
    EXPECT_NE(pressed, dark);
    EXPECT_NE(pressed, disabled);
}

TEST(SystemColors, UnknownNameWarnsOnceAndGivesAnInvalidColour)
{
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const QColor color = MacHelper::uiColor(QStringLiteral("noSuchColor"), MacHelper::NoEffect);
    // Put back before the checks, so that later messages go their usual way.
    qInstallMessageHandler(previous);
    EXPECT_FALSE(color.isValid());
    ASSERT_EQ(gWarnings.size(), 1);
    EXPECT_TRUE(gWarnings.first().startsWith(QStringLiteral("color not found for name :")));
    EXPECT_TRUE(gWarnings.first().contains(QStringLiteral("\"noSuchColor\"")));
}

TEST(Appearance, EnvironmentWinsOverTheSettingWhichWinsOverThePalette)
{
    const QPalette savedPalette = QGuiApplication::palette();
    QPalette lightText = savedPalette;
    lightText.setColor(QPalette::Text, Qt::white);
    QGuiApplication::setPalette(lightText);

    // Both stronger sources are cleared first; a variable or setting left on the machine would
    // otherwise decide in place of the palette.
    AppearanceOverride noEnvironment(nullptr);
    GSettings().remove(Appearance::SettingsKey);
    EXPECT_TRUE(Appearance::isDark()) << "light text on the palette means a dark desktop";

    GSettings().setValue(Appearance::SettingsKey, QStringLiteral("light"));
    EXPECT_FALSE(Appearance::isDark());
    {
        AppearanceOverride environment("dark");
        EXPECT_TRUE(Appearance::isDark());
    }
    {
        AppearanceOverride nonsense("purple");
        // The palette still has white text and would say dark, so false can only come from the
        // setting.
        EXPECT_FALSE(Appearance::isDark()) << "an unknown value falls through to the setting";
    }
    GSettings().remove(Appearance::SettingsKey);

    QPalette darkText = savedPalette;
    // Grey of 100 out of 255 has a lightness of about 0.39, so it counts as dark text without
    // being black.
    darkText.setColor(QPalette::Text, QColor(100, 100, 100));
    QGuiApplication::setPalette(darkText);
    EXPECT_FALSE(Appearance::isDark());
    QGuiApplication::setPalette(savedPalette);
}

} // namespace
