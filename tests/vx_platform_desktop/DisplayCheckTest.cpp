#include "platform/desktop/DisplayCheck.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(DisplayCheck, OnlyPlatformsThatNeedAServerMissOne)
{
    const struct
    {
        const char* platformSwitch;
        bool displaySwitch;
        const char* environment; // "NAME=value" pairs separated by spaces
        bool missing;
    } cases[] = {
        {"", false, "", true},
        {"", false, "QT_QPA_PLATFORM=xcb", true},
        {"", false, "QT_QPA_PLATFORM=wayland-egl;xcb", true},
        {"", false, "QT_QPA_PLATFORM=offscreen", false},
        {"", false, "QT_QPA_PLATFORM=minimal:enable_fonts", false},
        {"", false, "QT_QPA_PLATFORM=eglfs", false},
        {"", false, "QT_QPA_PLATFORM=xcb;vnc", false},
        {"", false, "DISPLAY=:0", false},
        {"", false, "WAYLAND_DISPLAY=wayland-0 QT_QPA_PLATFORM=wayland", false},
        // The switch wins over the environment, both ways.
        {"offscreen", false, "QT_QPA_PLATFORM=xcb", false},
        {"xcb", false, "QT_QPA_PLATFORM=offscreen", true},
        {"xcb", true, "", false},
    };
    for (const auto& c : cases) {
        QProcessEnvironment environment;
        for (const QString& pair : QString::fromLatin1(c.environment).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            environment.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        EXPECT_EQ(DisplayCheck::displayMissing(QString::fromLatin1(c.platformSwitch), c.displaySwitch, environment),
                  c.missing)
            << c.platformSwitch << " | " << c.environment;
    }
}
