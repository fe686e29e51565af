#include "qel_tools/application/GMainWindowRegistry.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/application/GFileType.h"
#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GRecentFileProvider.h"

#include <QApplication>

#include <algorithm>
#include <utility>

namespace vx {

GMainWindowRegistry::GMainWindowRegistry()
{
    // The URL provider asks for the current document's data format through this hook.
    GApplicationAddons::setCurrentDataFormatHook([] {
        GMainWindow* window = currentWindow();
        return window ? window->currentDataFormat() : QString();
    });
}

void GMainWindowRegistry::registerWindow(GMainWindow* window)
{
    mWindows.append(window);
    emit windowListChanged();
}

void GMainWindowRegistry::unregisterWindow(GMainWindow* window)
{
    mWindows.removeAll(window);
    emit windowListChanged();
    if (mQuitRequested && mWindows.isEmpty())
        QCoreApplication::quit();
}

GMainWindow* GMainWindowRegistry::currentWindow()
{
    return qobject_cast<GMainWindow*>(QApplication::activeWindow());
}

GMainWindow* GMainWindowRegistry::newFile(const QString& fileName)
{
    GFileTypeRegistry* types = theFileTypeRegistry();
    GFileType* type = types->typeForFileName(fileName);
    if (!type)
        type = types->defaultFileType();
    return type ? type->newWindow() : nullptr;
}

void GMainWindowRegistry::openFile(const QString& fileName)
{
    GMainWindow* active = currentWindow();
    const bool activeReusable = active && !active->isUsed() && active->canOpenFile(fileName);

    for (GMainWindow* window : std::as_const(mWindows)) {
        if (window->fileName() == fileName || window->loadingFileName() == fileName) {
            window->showRaiseActivateWindow();
            if (activeReusable)
                active->closeWindow();
            return;
        }
    }

    GMainWindow* target = activeReusable ? active : nullptr;
    for (int i = 0; !target && i < mWindows.size(); ++i) {
        GMainWindow* window = mWindows.at(i);
        if (!window->isUsed() && window->canOpenFile(fileName))
            target = window;
    }
    const bool created = !target;
    if (created)
        target = newFile(fileName);
    if (!target)
        return;

    target->raise();
    emit fileOpenRequest();
    // The load may end at once or later, from the event loop; a window that goes meanwhile takes the
    // connection with it.
    connect(
        target, &GMainWindow::fileLoadEnded, target,
        [target, created](const QString& path, bool loaded) {
            if (loaded) {
                target->setCurrentFileName(path);
                target->restoreWindowState(QString());
                target->show();
                target->raise();
            } else if (created) {
                target->closeWindow();
            } else {
                target->restoreWindowState(QString());
            }
        },
        Qt::SingleShotConnection);
    target->startLoadingFile(fileName);
}

bool GMainWindowRegistry::closeAllWindowsAndQuit()
{
    // No window is held across a prompt: each may be gone once the one before it has been asked. A window
    // that agreed stays registered until its deletion, deferred, so those asked are kept aside (a deleted
    // one's entry turns null and matches no later window).
    QList<QPointer<GMainWindow>> asked;
    for (;;) {
        const auto next = std::find_if(mWindows.cbegin(), mWindows.cend(),
                                       [&asked](GMainWindow* window) { return !asked.contains(window); });
        if (next == mWindows.cend())
            break;
        GMainWindow* window = *next;
        asked.append(window);
        const QPointer<GMainWindow> outer = std::exchange(mAsking, window);
        const bool closed = window->closeWindow();
        mAsking = outer;
        if (!closed)
            return false;
    }
    mQuitRequested = true;
    if (mWindows.isEmpty())
        QCoreApplication::quit();
    return true;
}

GMainWindowRegistry* theMainWindowRegistry()
{
    static auto* registry = new GMainWindowRegistry;
    return registry;
}

} // namespace vx
