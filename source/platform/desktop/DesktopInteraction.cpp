#include "platform/desktop/DesktopInteraction.h"

#include "qel_tools/core/KernelPath.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace vx {

namespace {

// Long enough for a file manager that has to start first, short enough not to hang the window for long.
constexpr int ShowItemsTimeoutMs = 5000;

// False with the bus's own words for the failure in `failure`.
bool sendOnSessionBus(const QDBusMessage& message, QString* failure)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        *failure = bus.lastError().message();
        return false;
    }
    const QDBusMessage reply = bus.call(message, QDBus::Block, ShowItemsTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    *failure = reply.errorMessage();
    return false;
}

// Qt's desktop services open a folder with xdg-open (or a browser); when that fails, xdg-open either is
// not there or could not be started.
QString whyNothingWasStarted(const QString& busFailure)
{
    const QString bus =
        busFailure.isEmpty()
            ? QCoreApplication::translate("DesktopInteraction", "No file manager answered on the session bus")
            : QCoreApplication::translate("DesktopInteraction", "No file manager answered on the session bus (%1)")
                  .arg(busFailure);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
                               ? QCoreApplication::translate(
                                   "DesktopInteraction", "xdg-open, which opens folders otherwise, is not installed")
                               : QCoreApplication::translate("DesktopInteraction", "xdg-open could not be started");
    return QCoreApplication::translate("DesktopInteraction", "%1, and %2.").arg(bus, opener);
}

DesktopInteraction::ShowItemsCall& showItemsCall()
{
    static DesktopInteraction::ShowItemsCall call;
    return call;
}

} // namespace

QString DesktopInteraction::revealActionTextString()
{
    return QCoreApplication::translate("DesktopInteraction", "Show in File Manager");
}

QDBusMessage DesktopInteraction::showItemsMessage(const QStringList& uris, const QString& startupId)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    message << uris << startupId;
    return message;
}

void DesktopInteraction::setShowItemsCall(ShowItemsCall call)
{
    showItemsCall() = std::move(call);
}

DesktopInteraction::Reveal DesktopInteraction::revealInFinder(QWidget*, QString path, QString* cause)
{
    QFileInfo info(path);
    if (!info.exists()) {
        const QFileInfo folder(KernelPath::folderOf(KernelPath::absolute(path)));
        if (!folder.isDir())
            return Reveal::NothingToShow;
        info = folder;
    }
    // An address's ".." is dropped by text: named without it, as the kernel finds the file.
    const QString absolute = KernelPath::resolved(KernelPath::absolute(info.filePath()));
    const QString uri = QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded);
    const QDBusMessage message = showItemsMessage({uri});
    const auto& call = showItemsCall();
    QString busFailure;
    if (call ? call(message) : sendOnSessionBus(message, &busFailure))
        return Reveal::Shown;
    // The opener shows a folder's contents: the folder itself, or the one holding the file. Without a
    // desktop that can start anything (a container, a bare window manager) this fails, and Qt says why
    // only in the log.
    const QString folder = info.isDir() ? absolute : KernelPath::folderOf(absolute);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return Reveal::Shown;
    if (cause)
        *cause = whyNothingWasStarted(busFailure);
    return Reveal::NoFileManager;
}

} // namespace vx
