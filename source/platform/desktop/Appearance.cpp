/*
 * Settles dark or light by passing the question down a chain: the environment variable and then
 * the setting go through the same parser, and a result of None hands the decision on, finally to
 * the palette's text colour.
 */
#include "platform/desktop/Appearance.h"

#include "qel_tools/core/GSettings.h"

#include <QGuiApplication>
#include <QPalette>

namespace vx {

const QString Appearance::SettingsKey = SettingsKeys::Appearance.name();

Appearance::Forced Appearance::parse(const QString& value)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("dark"))
        return Forced::Dark;
    if (v == QLatin1String("light"))
        return Forced::Light;
    // Empty or unknown text counts as no choice, so a mistyped environment variable falls through
    // to the setting.
    return Forced::None;
}

Appearance::Forced Appearance::forced()
{
    const Forced fromEnvironment = parse(qEnvironmentVariable(EnvironmentVariable));
    if (fromEnvironment != Forced::None)
        return fromEnvironment;
    return parse(GSettings().value(SettingsKeys::Appearance));
}

bool Appearance::isDark()
{
    switch (forced()) {
    case Forced::Dark:
        return true;
    case Forced::Light:
        return false;
    case Forced::None:
        break;
    }
    const QColor text = QGuiApplication::palette().brush(QPalette::Current, QPalette::Text).color();
    // White text (lightness 1.0) gives true and black (0.0) false; exactly 0.5 counts as light.
    return text.lightnessF() > 0.5;
}

} // namespace vx
