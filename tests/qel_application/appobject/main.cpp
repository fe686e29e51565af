// The application-object tests make the demo application themselves. Started with "--demo-run" the
// binary is the demo program a test runs as a child: once start-up is over and every load has ended it
// prints the file name of every open document window and quits, and prints and closes every message box
// on the way; "--demo-about" runs the About command instead.
// "--demo-about-layout" shows the About box and prints "ratio <device pixel ratio>", "size WxH" and
// the faults of its layout (AboutLayout.h), one per line.
#include "AboutLayout.h"
#include "DemoApplication.h"

#include "qel_tools/application/About.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GMainWindowRegistry.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace vx;

namespace {

bool hasArgument(int argc, char** argv, const char* wanted)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], wanted) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (home.isValid() && qEnvironmentVariableIsEmpty("VX_DEMO_KEEP_HOME")) {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_STATE_HOME", (home.path() + QStringLiteral("/.local/state")).toUtf8());
    }
    QStandardPaths::setTestModeEnabled(true);
    GApplicationAddons::registerFrameworkResources();

    const bool demoRun = hasArgument(argc, argv, "--demo-run");
    const bool demoAbout = hasArgument(argc, argv, "--demo-about");
    const bool demoAboutLayout = hasArgument(argc, argv, "--demo-about-layout");
    DemoApplication app(argc, argv);
    GApplication::allowCrashSwitch();
    if (demoAboutLayout) {
        About about(nullptr);
        about.show();
        if (!QTest::qWaitForWindowExposed(&about))
            return 2;
        std::printf("ratio %g\nsize %dx%d\n", about.devicePixelRatioF(), about.width(), about.height());
        const QStringList problems = aboutLayoutProblems(about);
        for (const QString& problem : problems)
            std::printf("%s\n", qUtf8Printable(problem));
        return 0;
    }
    if (demoRun || demoAbout) {
        // No one answers boxes in the child: each one is printed as "box <title>: <text>" and closed.
        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, &app, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                std::printf("box %s: %s\n", qUtf8Printable(box->windowTitle()), qUtf8Printable(box->text()));
                box->done(QMessageBox::Ok);
            }
        });
        answerer.start(20);
        app.waitForLaunch();
        QTimer::singleShot(0, &app, [&app, demoAbout] {
            if (demoAbout)
                app.showAbout();
            // A load that fails says so in a box that does not hold start-up up: the windows are listed once
            // every load has ended, its box answered.
            const bool loaded = QTest::qWaitFor([] {
                const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
                return std::none_of(windows.cbegin(), windows.cend(),
                                    [](const GMainWindow* window) { return window->isLoadingFile(); });
            });
            if (!loaded)
                std::printf("a load did not end\n");
            const QList<GMainWindow*> windows = theMainWindowRegistry()->windows();
            for (GMainWindow* window : windows)
                std::printf("%s\n", qUtf8Printable(window->fileName()));
            std::fflush(stdout);
            app.closeAllWindowsAndQuit();
        });
        return app.exec();
    }

    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
