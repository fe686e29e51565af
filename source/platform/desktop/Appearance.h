#pragma once

#include <QString>

namespace vx {

// Whether the desktop runs in a dark appearance. The environment variable and the setting exist so that
// tests and users can force one; otherwise the application palette decides (light text means dark).
class Appearance
{
public:
    enum class Forced
    {
        None,
        Dark,
        Light
    };

    static constexpr const char* EnvironmentVariable = "VELLUMIX3D_APPEARANCE";
    static const QString SettingsKey;

    // Asked anew on every call: a forced choice first, then the application palette.
    static bool isDark();
    // The environment variable wins over the setting; values are "dark" and "light", any case.
    static Forced forced();
    static Forced parse(const QString& value);
};

} // namespace vx
