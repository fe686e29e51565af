/*
 * Registers a demo document type at construction and defers opening the first window to a
 * zero-delay timer, so launch() runs only once events are processed.
 */
#include "DemoApplication.h"

#include "DemoDocumentWindow.h"

#include "qel_tools/application/GFileTypeRegistry.h"

#include <QTimer>

using namespace vx;

DemoApplication::DemoApplication(int& argc, char** argv)
    : GApplication(argc, argv, "DemoApp", "vellumix3d.example", QStringLiteral("demo"), false)
{
    theFileTypeRegistry()->registerType(QStringLiteral("Demo.Document"), QStringLiteral("Demo Document"),
                                        QStringLiteral(".vxtest"), QStringLiteral("document.ico"), true, true, true,
                                        DemoDocumentWindow::staticMetaObject);
    QTimer::singleShot(0, this, &DemoApplication::launch);
}

void DemoApplication::waitForLaunch()
{
    // Pumping events here lets the timer fire launch() even before exec() is running.
    while (!isLaunched())
        processEvents(QEventLoop::AllEvents, 50);
}

void DemoApplication::launch()
{
    // A repeated call keeps the existing window and skips finalizeStartup().
    if (mFirstWindow)
        return;
    mFirstWindow = new DemoDocumentWindow;
    finalizeStartup();
    mFirstWindow->show();
}
