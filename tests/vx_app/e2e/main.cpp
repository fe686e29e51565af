// Starts the program exactly as vellumix3d does, through its own start function, and runs the flows
// where the event loop would run. Home folder and settings are a temporary folder of this run; every
// service address points at a server of this run on 127.0.0.1.
#include "LocalHttpServer.h"
#include "TestSupport.h"
#include "app/main/ProgramMain.h"
#include "qel_tools/core/GSettings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vx;

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    // Test discovery runs without the tests' environment, so no platform is named then.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // On the offscreen platform a 1200 x 700 window needs a screen of a common desktop size; a real
    // screen (the screenshot script) is left as it is.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen"))
        vxtest::useOffscreenDesktopScreen(home.path());
    qputenv("HOME", home.path().toUtf8());
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(folder, (home.path() + QLatin1Char('/') + QString::fromLatin1(folder)).toUtf8());

    ::testing::InitGoogleTest(&argc, argv);
    return runVellumix3D(argc, argv, [](Vellumix3DApplication&) {
        // Set before the first turn of the event loop, which runs the launch step and its calls home.
        LocalHttpServer services;
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(services.port());
        GSettings settings;
        settings.setAutoUpdatesEnabled(false);
        settings.setValue(QStringLiteral("services/baseUrl"), address);
        settings.setValue(QStringLiteral("services/secureUrl"), address);
        settings.setValue(QStringLiteral("metrics/endpoint"), address + QStringLiteral("/p"));
        return RUN_ALL_TESTS();
    });
}
