#pragma once

#include "qel_tools/widgets/style/QelMacStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

using namespace vx;

// For widget tests: installs the application's widget style (and with it its palette) for one test and
// puts the plain Fusion style and the palette of before back afterwards, so that the other tests of the
// process keep the look they were written for.
class ScopedLook
{
public:
    ScopedLook()
        : mPlatformPalette(QGuiApplication::palette())
        , mStyle(new QelMacStyle(qApp))
    {
        QApplication::setStyle(mStyle);
    }
    ~ScopedLook()
    {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(mPlatformPalette);
    }
    ScopedLook(const ScopedLook&) = delete;
    ScopedLook& operator=(const ScopedLook&) = delete;

    QelMacStyle* style() const { return mStyle; }
    // The palette the platform gave before the style replaced it.
    const QPalette& platformPalette() const { return mPlatformPalette; }

private:
    QPalette mPlatformPalette;
    QelMacStyle* mStyle;
};
