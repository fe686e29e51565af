// The main of every test executable: an application object of the kind the tests need, a home
// folder and settings store of their own so that no test reads or writes the user's, and the build's
// drawing program for the drawings the tests read (and the programs they start).
#include "qel_tools/core/OwnedTempFolder.h"
#include "qel_tools/core/StoppableCall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>
#include <thread>

#if defined(VX_TEST_APP_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#elif defined(VX_TEST_APP_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("VX_DRAW_PROGRAM"))
        qputenv("VX_DRAW_PROGRAM", VX_DRAWING_PROGRAM);

    // A test that runs its own executable again (to kill it at some step) may hand the child its home
    // in VX_TEST_HOME, so that both are one user with one key for the output folder's files; such a
    // child makes no home of its own, which its kill would leave behind.
    std::optional<QTemporaryDir> home;
    if (qEnvironmentVariableIsEmpty("VX_TEST_HOME"))
        home.emplace();
    const QString homePath = home ? home->path() : qEnvironmentVariable("VX_TEST_HOME");
    if (!home || home->isValid()) {
        qputenv("HOME", homePath.toUtf8());
        qputenv("XDG_CONFIG_HOME", (homePath + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (homePath + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_DATA_HOME", (homePath + QStringLiteral("/.local/share")).toUtf8());
    }
    QStandardPaths::setTestModeEnabled(true);

    TestApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vellumix3DTests"));
    QCoreApplication::setApplicationName(QStringLiteral("Vellumix3DTests"));
    // The extraction folders of the test processes a test killed (as the programs do at their start).
    vx::OwnedTempFolder::removeEnded(QStandardPaths::writableLocation(QStandardPaths::TempLocation),
                                     QCoreApplication::applicationName());

    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    // The work of a call a test stopped ends on its own thread and may still hand a fill to Qt's global
    // pool, which the static destructors take down: the test program ends once no such work runs.
    while (vx::stoppableWorkLeftRunning() > 0)
        std::this_thread::yield();
    return status;
}
