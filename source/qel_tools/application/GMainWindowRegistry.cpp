#include "qel_tools/application/GMainWindowRegistry.h"

#include "qel_tools/app/GApplicationAddons.h"
#include "qel_tools/application/GFileType.h"
#include "qel_tools/application/GFileTypeRegistry.h"
#include "qel_tools/application/GMainWindow.h"
#include "qel_tools/application/GRecentFileProvider.h"
#include "qel_tools/core/KernelPath.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <memory>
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
    connect(window, &GMainWindow::closeAnswered, this,
            [this, window](bool closed) { onCloseAnswered(window, closed); });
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

namespace {

// A window that can take the file: of its class, holding no document, and not in use otherwise. A window
// with a dialog up (or its answer still to come) would have the answer act on the file; one that closes,
// or is to close once its dialog has ended, would take the file with it.
bool takesFile(GMainWindow* window, const QString& fileName)
{
    return window && !window->isClosing() && !window->isUsed() && !window->hasDialogOnStack()
           && window->canOpenFile(fileName);
}

} // namespace

bool GMainWindowRegistry::showsFile(const GMainWindow* window, const QString& fileName)
{
    return window
           && (KernelPath::sameFileOrPlace(window->fileName(), fileName)
               || KernelPath::sameFileOrPlace(window->loadingFileName(), fileName));
}

GMainWindow* GMainWindowRegistry::windowShowing(const QString& fileName, const GMainWindow* except) const
{
    const auto found = std::find_if(mWindows.cbegin(), mWindows.cend(), [&](GMainWindow* window) {
        return window != except && !window->hasClosed() && showsFile(window, fileName);
    });
    return found == mWindows.cend() ? nullptr : *found;
}

void GMainWindowRegistry::openFileAskedIn(const QString& fileName, GMainWindow* askedIn)
{
    // Nothing opens while the program ends (a file of the command line still queued, a request that waited
    // on a close): a window opened now would keep it up.
    if (isEnding())
        return;
    const bool askedInReusable = takesFile(askedIn, fileName);

    if (GMainWindow* window = windowShowing(fileName)) {
        const bool shown = KernelPath::sameFileOrPlace(window->fileName(), fileName);
        window->showRaiseActivateWindow();
        // One that is to close may stay (Cancel in its prompt) or go, and a Save in its prompt may write
        // the file first: the file opens once that is decided, in the window that stays or as any file.
        if (window->isAboutToClose()) {
            window->raiseOpenModalDialog();
            openWhenCloseDecided(fileName, askedIn, window);
            return;
        }
        if (!askedInReusable)
            return;
        // The unused window gives way only once the file is open: a load that fails leaves it.
        if (shown) {
            askedIn->closeWindow();
            return;
        }
        connect(
            window, &GMainWindow::fileLoadEnded, askedIn,
            [askedIn](const QString& path, bool loaded) {
                if (loaded && takesFile(askedIn, path))
                    askedIn->closeWindow();
            },
            Qt::SingleShotConnection);
        return;
    }

    GMainWindow* target = askedInReusable ? askedIn : nullptr;
    for (int i = 0; !target && i < mWindows.size(); ++i) {
        GMainWindow* window = mWindows.at(i);
        if (takesFile(window, fileName))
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

void GMainWindowRegistry::openWhenCloseDecided(const QString& fileName, GMainWindow* askedIn, GMainWindow* closing)
{
    // Looked at again from the event loop whenever the close may have been decided: the prompt's answer
    // carried out, the window gone, or a quit it was part of ended. The request is counted until it has
    // run, so that the last window going meanwhile (the closing one, the one it was asked in) does not end
    // the program before it.
    auto* waiter = new QObject(this);
    auto opened = std::make_shared<bool>(false);
    ++mWaitingRequests;
    const auto lookAgain = [this, waiter, opened, fileName, askedIn = QPointer<GMainWindow>(askedIn),
                            closing = QPointer<GMainWindow>(closing)] {
        QTimer::singleShot(0, waiter, [this, waiter, opened, fileName, askedIn, closing] {
            if (*opened || (closing && !closing->hasClosed() && closing->isAboutToClose()))
                return;
            *opened = true;
            waiter->deleteLater();
            openFileAskedIn(fileName, askedIn);
            --mWaitingRequests;
            emit requestCarriedOut();
        });
    };
    connect(closing, &GMainWindow::closeAnswered, waiter, lookAgain);
    connect(closing, &QObject::destroyed, waiter, lookAgain);
    connect(this, &GMainWindowRegistry::quitEnded, waiter, lookAgain);
}

bool GMainWindowRegistry::isEnding() const
{
    // A window opened since without a request (a new document) is one the quit did not ask: it stays.
    return mQuitRequested && std::all_of(mWindows.cbegin(), mWindows.cend(), [](const GMainWindow* window) {
               return window->hasClosed();
           });
}

void GMainWindowRegistry::closeAllWindowsAndQuit()
{
    if (mQuit) {
        // Ctrl+Q again, or a quit a run kept: the one under way waits on this window's answer.
        if (mQuit->asking)
            mQuit->asking->closeWindow();
        return;
    }
    // Each quit decides anew whether the program ends.
    mQuitRequested = false;
    mQuit.emplace();
    // A window whose prompt is up (its own close) is asked no second time: its answer counts for the
    // quit too (staying open ends it), and the quit waits on it when it comes to it in the windows' order.
    for (GMainWindow* window : std::as_const(mWindows)) {
        if (window->isAskingToClose() && !window->hasClosed())
            mQuit->asked.append(window);
    }
    askNextToQuit();
}

void GMainWindowRegistry::askNextToQuit()
{
    while (mQuit) {
        // In the windows' order: one not asked yet, or one whose prompt is still up, which the quit waits
        // on (a window without unsaved work after it is not closed before that answer).
        const auto next = std::find_if(mWindows.cbegin(), mWindows.cend(), [this](GMainWindow* window) {
            return !window->hasClosed() && (!mQuit->asked.contains(window) || window->isAskingToClose());
        });
        if (next == mWindows.cend()) {
            endQuit(true);
            return;
        }
        GMainWindow* window = *next;
        if (window->isAskingToClose() && mQuit->asked.contains(window)) {
            mQuit->asking = window;
            return;
        }
        mQuit->asked.append(window);
        mQuit->asking = window;
        if (window->closeWindow())
            continue;
        // Its prompt's answer goes on with the quit; without one, the window stays.
        if (!window->isAskingToClose())
            endQuit(false);
        return;
    }
}

void GMainWindowRegistry::onCloseAnswered(GMainWindow* window, bool closed)
{
    // The answer to a close of a window the quit has not asked leaves the quit as it is. A window whose
    // prompt was up as the quit began answered for the quit too: staying open ends it.
    if (!mQuit || !mQuit->asked.contains(window))
        return;
    if (!closed)
        endQuit(false);
    else if (mQuit->asking == window)
        askNextToQuit();
}

void GMainWindowRegistry::endQuit(bool quitting)
{
    mQuit.reset();
    if (quitting)
        mQuitRequested = true;
    emit quitEnded(quitting);
    if (quitting && mWindows.isEmpty())
        QCoreApplication::quit();
}

GMainWindowRegistry* theMainWindowRegistry()
{
    static auto* registry = new GMainWindowRegistry;
    return registry;
}

} // namespace vx
