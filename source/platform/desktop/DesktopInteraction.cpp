#include "platform/desktop/DesktopInteraction.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace vx {

namespace {

// Long enough for a file manager that has to start first, short enough not to hang the window for long.
constexpr int ShowItemsTimeoutMs = 5000;

bool sendOnSessionBus(const QDBusMessage& message)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QDBusMessage reply = bus.call(message, QDBus::Block, ShowItemsTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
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

DesktopInteraction::Reveal DesktopInteraction::revealInFinder(QWidget*, QString path)
{
    QFileInfo info(path);
    if (!info.exists()) {
        const QFileInfo folder(info.absolutePath());
        if (!folder.isDir())
            return Reveal::NothingToShow;
        info = QFileInfo(folder.absoluteFilePath());
    }
    const QString absolute = info.absoluteFilePath();
    const QString uri = QUrl::fromLocalFile(absolute).toString(QUrl::FullyEncoded);
    const QDBusMessage message = showItemsMessage({uri});
    const auto& call = showItemsCall();
    if (call ? call(message) : sendOnSessionBus(message))
        return Reveal::Shown;
    // The opener shows a folder's contents: the folder itself, or the one holding the file. Without a
    // desktop that can start anything (a container, a bare window manager) this fails, and says so only
    // on standard error.
    const QString folder = info.isDir() ? absolute : info.absolutePath();
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) ? Reveal::Shown : Reveal::NoFileManager;
}

} // namespace vx
