// Starts the program exactly as vellumix3d does and runs the tests where the event loop would run, so
// they see the real start-up: the application object, the metrics instance and the first window of the
// launch step. With VX_APP_CHILD=1 the binary is the program itself (ChildProgram.h).
#include "ChildProgram.h"
#include "TestSupport.h"

#include "app/main/ProgramMain.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace vx;

int main(int argc, char** argv)
{
    const bool child = !qEnvironmentVariableIsEmpty("VX_APP_CHILD");
    // Texture drawings are drawn by the drawing program of this build, also in the child.
    if (qEnvironmentVariableIsEmpty("VX_DRAW_PROGRAM"))
        qputenv("VX_DRAW_PROGRAM", VX_DRAWING_PROGRAM);
    // The child keeps the home folder and the screen its test gave it.
    QTemporaryDir home;
    if (!child && home.isValid()) {
        // The offscreen platform's own screen would shrink a 1200 x 700 window to fit.
        vxtest::useOffscreenDesktopScreen(home.path());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/.local/state")).toUtf8());
    }
    if (child) {
        vxapptest::answerCrashReportsFromTheStart();
        return runVellumix3D(argc, argv, vxapptest::childEventLoop);
    }

    ::testing::InitGoogleTest(&argc, argv);
    return runVellumix3D(argc, argv, [](Vellumix3DApplication&) {
        vxapptest::keepOffTheNetwork();
        return RUN_ALL_TESTS();
    });
}
