/*
 * Starts the demo: document types are registered at once, but the first window waits until the
 * event loop runs, so waitForLaunch() pumps events until isLaunched() holds.
 */
#include "DemoApplication.h"

#include "TestDocumentWindow.h"

#include <QTimer>

DemoApplication::DemoApplication(int& argc, char** argv)
    : GApplication(argc, argv, "DemoApp", "vellumix3d.example", QStringLiteral("demo"), false)
{
    registerTestDocumentTypes();
    QTimer::singleShot(0, this, &DemoApplication::launch);
}

void DemoApplication::waitForLaunch()
{
    while (!isLaunched())
        processEvents(QEventLoop::AllEvents, 50);
}

void DemoApplication::launch()
{
    // A repeated launch keeps the window that is already there.
    if (mFirstWindow)
        return;
    mFirstWindow = new TestDocumentWindow;
    finalizeStartup();
    mFirstWindow->show();
}
